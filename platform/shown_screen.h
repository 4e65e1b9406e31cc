// What a terminal back-end last took from the screen model: the cells and the cursor it
// draws from (again after a resize) and whether the model changed since, so presenting an
// unchanged screen costs nothing.
#pragma once

#include <array>
#include <cstdint>

#include "platform/screen.h"

namespace platform {

class ShownScreen {
 public:
  // Copies the screen model; false, copying nothing, when it is the model taken last time
  // and it has not changed since.
  bool take(const Screen& screen) {
    if (&screen == from_ && screen.version() == version_) return false;
    from_ = &screen;
    version_ = screen.version();
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) cells_[r * kCols + c] = screen.at(r, c);
    }
    row_ = screen.row();
    col_ = screen.col();
    cursor_on_ = screen.cursor_on();
    return true;
  }

  // The cell at row * kCols + column.
  const Cell& operator[](int index) const { return cells_[static_cast<size_t>(index)]; }
  int row() const { return row_; }
  int col() const { return col_; }
  bool cursor_on() const { return cursor_on_; }

 private:
  std::array<Cell, kRows * kCols> cells_{};
  int row_ = 0, col_ = 0;
  bool cursor_on_ = false;
  const Screen* from_ = nullptr;  // identity only, never read through
  uint64_t version_ = 0;
};

}  // namespace platform
