// Raw output of a report file (PRNTYPEFILE): its bytes sent unchanged through the printer
// file, every line preceded by the left margin.
#pragma once

#include <string_view>

#include "platform/runtime.h"

namespace report {

// The size of the blocks the file is read in.
constexpr size_t kRawBlock = 20480;

// Sends `file` through the printer file that the caller opened: first CR LF, then every
// line of the file (its bytes up to and including its CR and the one byte after the CR,
// normally the LF) preceded by `margin` blanks. Lines are counted from 1; those before
// `first_line` are left out and the output stops after `last_line`. A last line without
// CR is sent as it is, and so is a line of any length. A file that cannot be opened gives
// the alert "Open Error: " + name with Retry and Cancel; false when cancelled there or
// when reading the file failed.
bool PRNTYPEFILE(platform::Runtime& rt, std::string_view file, int margin, long first_line,
                 long last_line);

}  // namespace report
