// The Polish letter conversion of company texts (KONWERTUTF).
#pragma once

#include <string>
#include <string_view>

namespace app {

// A company text converted to UTF-8: option "1" from code page 852, "2" from Mazovia; with
// either the characters > < & " ' are dropped. Any other option gives the text unchanged.
std::string KONWERTUTF(std::string_view text, std::string_view option);

// The text without the five characters that would break the document: > < & " '.
std::string drop_markup(std::string_view text);

}  // namespace app
