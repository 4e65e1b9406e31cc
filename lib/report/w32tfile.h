// The page printer W32TYPEFILE: a report file drawn page by page on a printer's page
// device, its escape sequences turned into fonts, styles and images.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/page_device.h"
#include "platform/runtime.h"

namespace report {

// Prints a report file on the named printer ("" is the default printer) with a left
// margin of `margin` blanks, up to line `last_line`. Problems are shown in an alert box.
// Printing always starts at the first line of the file, as the raw output's does:
// `first_line` is taken for the dispatcher's sake and not used.
void W32TYPEFILE(platform::Runtime& rt, std::string_view file, std::string_view printer, int margin,
                 long first_line, long last_line);

// The same with the page device made by a factory (called once the file is open;
// nullptr when the printer cannot be created, the reason in *error).
using PageDeviceFactory =
    std::function<std::unique_ptr<platform::PageDevice>(const platform::PageSetup&, std::string*)>;
void W32TYPEFILE(platform::Runtime& rt, std::string_view file, const PageDeviceFactory& factory,
                 int margin, long first_line, long last_line);

// The document name the printer's job gets.
inline constexpr std::string_view kPageDocumentName = "Win32Prn(Doc name in Printer Properties)";

}  // namespace report
