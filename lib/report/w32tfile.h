// Page printer output of a report file (W32TYPEFILE): the text drawn page by page on a
// printer, with the printer control sequences embedded in it turned into fonts and images.
#pragma once

#include <string_view>

#include "platform/runtime.h"

namespace report {

// Prints lines first_line..last_line of `file` on `printer` ("" is the default printer)
// with `margin` blanks of left margin. Problems are shown in an alert box.
void W32TYPEFILE(platform::Runtime& rt, std::string_view file, std::string_view printer, int margin,
                 long first_line, long last_line);

}  // namespace report
