// Whole screens in tests: a layout test states all 25 rows and compares them at once, so
// anything drawn in the wrong place fails the test and the failure shows both screens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"

namespace testing_support {

// The screen's rows as UTF-8 with trailing blanks dropped, each ended by a line end.
inline std::string screen_text(const platform::Screen& screen) {
  std::string text;
  for (int r = 0; r < platform::kRows; ++r) {
    std::string row = screen.row_utf8(r);
    row.erase(row.find_last_not_of(' ') + 1);
    text += row + "\n";
  }
  return text;
}

// The expected screen from its rows (fewer than 25: the rest are blank), in the same form.
inline std::string screen_rows(const std::vector<std::string>& rows) {
  std::string text;
  for (int r = 0; r < platform::kRows; ++r)
    text += (static_cast<size_t>(r) < rows.size() ? rows[static_cast<size_t>(r)] : "") + "\n";
  return text;
}

// A text repeated n times (a frame line of box-drawing characters).
inline std::string repeated(std::string_view text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

}  // namespace testing_support
