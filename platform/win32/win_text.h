// Text between the program (UTF-8 strings) and the wide Windows interface, and the words of
// a Windows error code.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

// The system's English text of a Windows error code (GetLastError), without the line end;
// "error N" when the system has none.
std::string error_text(unsigned long code);

}  // namespace platform::win32
