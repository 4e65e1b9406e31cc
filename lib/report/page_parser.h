// The page printer's parser: report text with embedded HP PCL escape sequences drawn on a
// page device, block by block, with lines, pages, fonts, images and the Polish letters
// written as letter, backspace, accent.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/page_device.h"

namespace report {

// The file a bitmap name of an image line stands for; an empty path when it does not
// exist (the image is then skipped).
using ImageResolver = std::function<std::filesystem::path(std::string_view name)>;

class PageParser {
 public:
  // Size of the blocks the file is read in, and the scan position at which a block is
  // cut so that no escape sequence or CR LF is split between two blocks.
  static constexpr size_t kBlockSize = 20000;
  static constexpr size_t kBlockCut = 19989;  // the 19990th byte, 11 before the end

  // margin: blanks of left margin (12 device units each); last_line: the line after
  // which printing stops.
  PageParser(platform::PageDevice& device, int margin, long last_line, ImageResolver images);

  // Starts the first page in the default font with a solid black pen.
  void begin();
  // Parses one block (at most kBlockSize bytes); returns how many bytes it took in,
  // always at least one of a non-empty block. The caller goes on at the first byte
  // not taken.
  size_t parse_block(std::string_view block);
  // Ends the last page.
  void end();

  // The last line was printed: the rest of the file is not read.
  bool finished() const { return finished_; }
  // Anything (text or a bitmap) was drawn.
  bool drawn() const { return drawn_; }
  // The orientation the escape sequences asked for: it applies to a printer created
  // later, never to the document being drawn.
  platform::Orientation orientation() const { return orientation_; }

  int line_height() const { return line_height_; }
  int left_margin() const { return left_margin_; }
  int top_margin() const { return top_margin_; }
  int bottom_limit() const { return bottom_limit_; }

 private:
  void print(std::string_view bytes);
  void new_line();
  void new_page();
  void select_font();
  // Reads and applies the escape sequence at block[i] (an ESC); returns its length,
  // or 0 when it is not recognised.
  size_t escape(std::string_view block, size_t i);
  size_t image_line(std::string_view block, size_t i);

  platform::PageDevice& device_;
  ImageResolver images_;
  long last_line_;
  long line_ = 1;
  int line_height_ = 0;
  int left_margin_ = 0;
  int top_margin_ = 0;
  int bottom_limit_ = 0;
  int x_ = 0;
  int y_ = 0;
  platform::PageFont font_;  // the font in force, kept across page breaks
  platform::Orientation orientation_ = platform::Orientation::kPortrait;
  bool page_due_ = false;  // a full page waits for the next byte to be ended
  bool finished_ = false;
  bool drawn_ = false;
};

// The code page 852 letter that letter, backspace, accent stands for; -1 when the
// letter has none (the letter and the accent are then printed as they are).
int polish_letter(unsigned char letter, unsigned char accent);

}  // namespace report
