// Message window.
#include "lib/tables/_fun1.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/message_area.h"

namespace tables {
namespace {

using platform::Attr;
using platform::parse_pair;

using Form = OknoMode;  // the window's modes, as the callers name them

namespace area = platform::message_area;
constexpr int kInnerWidth = area::kTextWidth;
// The number of text rows from the first to the last text row, counting both.
constexpr int kMaxLines = area::kLastTextRow - area::kFirstTextRow + 1;

// The text in lines that fit inside the frame: one line when it fits, else broken at blanks
// (a word longer than a line is cut) into at most three, the last ending in "..." when the
// text is longer still. Nothing is ever drawn outside the window the message restores.
std::vector<std::string> fit_lines(std::string_view text) {
  // Text that fits the inner width is one line and is drawn on kTextRow.
  if (static_cast<int>(text.size()) <= kInnerWidth) return {std::string(text)};
  std::vector<std::string> lines;
  while (!text.empty() && static_cast<int>(lines.size()) < kMaxLines) {
    size_t take = std::min<size_t>(text.size(), kInnerWidth);
    if (take < text.size()) {
      // Looks one character past the width, so a blank just after a full-width run still counts.
      // For a width of 40, a blank at index 40 keeps all 40 characters. A blank at index 0 is
      // ignored, and the line is then cut at the width.
      const size_t blank = text.substr(0, kInnerWidth + 1).rfind(' ');
      if (blank != std::string_view::npos && blank > 0) take = blank;
    }
    lines.emplace_back(text.substr(0, take));
    text.remove_prefix(take);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  // When text is still left over, the last line is cut to three short of the width so that "..."
  // ends it exactly at the width.
  if (!text.empty()) {
    std::string& last = lines.back();
    last = last.substr(0, kInnerWidth - 3) + "...";
  }
  return lines;
}

void show(Runtime& rt, std::string_view text, Form form, double seconds) {
  auto& s = rt.screen;
  const int cur_row = s.row(), cur_col = s.col();
  // A standing message leaves the area unrestored, so it stays on screen after the call returns;
  // every other form puts back what was under it.
  const bool saves = form != Form::kStanding;
  platform::SavedRect saved;
  if (saves) saved = s.save(area::kTop, area::kLeft, area::kSavedBottom, area::kRight);
  std::string previous = s.set_color("");
  s.clear(area::kTop, area::kLeft, area::kBottom, area::kRight, platform::make_attr(7, 0));
  const bool red = form == Form::kSeconds || form == Form::kUntilKey;
  s.frame(area::kTop, area::kLeft, area::kBottom, area::kRight, platform::Frame::kDouble,
          parse_pair(red ? "W+/R" : "N/W", 0));
  Attr text_attr = parse_pair(form == Form::kUntilKey  ? "RG+/N"
                              : form == Form::kSeconds ? "R+/N"
                                                       : "W+/N",
                              0);
  const std::vector<std::string> lines = fit_lines(text);
  int row = lines.size() == 1 ? area::kTextRow : area::kFirstTextRow;
  for (const std::string& line : lines) {
    // Centres the line in the inner width. For width 40 and a 15-character line, (40 - 15) / 2 =
    // 12, so the line starts 12 columns after kTextLeft.
    const int col =
        (kInnerWidth - static_cast<int>(line.size())) / 2 + area::kTextLeft;  // cuts toward zero
    s.say(row++, col, line, text_attr);
  }
  if (form == Form::kOneSecond) rt.keys.wait(1);
  if (form == Form::kUntilKey) rt.keys.wait(0);
  // A time of zero or less does not wait; it only polls for a key.
  if (form == Form::kSeconds) seconds > 0 ? rt.keys.wait(seconds) : rt.keys.poll();
  if (form == Form::kStanding) rt.keys.refresh();
  s.set_color(previous);
  if (saves) s.restore(saved);
  s.set_cursor(cur_row, cur_col);
}

}  // namespace

bool _OKNO_(Runtime& rt, std::string_view text, OknoMode mode, double seconds) {
  // kOneSecond always shows for one second, whatever `seconds` says.
  show(rt, text, mode, mode == OknoMode::kOneSecond ? 1 : seconds);
  return true;
}

bool _OKNO_(Runtime& rt, std::string_view text) {
  show(rt, text, Form::kOneSecond, 1);
  return true;
}

bool _OKNO_(Runtime& rt, std::string_view text, double seconds) {
  // 1 gives the one-second form and 0 waits for a key; any other value shows red text for that
  // many seconds.
  if (seconds == 1)
    show(rt, text, Form::kOneSecond, 1);
  else if (seconds == 0)
    show(rt, text, Form::kUntilKey, 0);
  else
    show(rt, text, Form::kSeconds, seconds);
  return true;
}

// The text of the third argument is ignored; passing any string chooses the standing form.
bool _OKNO_(Runtime& rt, std::string_view text, std::string_view) {
  show(rt, text, Form::kStanding, 0);
  return true;
}

void _OKNO_LISTA(Runtime& rt, std::string_view title, const std::vector<std::string>& lines) {
  constexpr int kLeft = 4, kRight = 75, kMaxShown = 16;
  constexpr int kWidth = kRight - kLeft - 3;  // one blank inside each side of the frame
  std::vector<std::string> shown(lines.begin(), lines.end());
  // A list of more than 16 lines shows the first 15 and a count of the rest. For example, 20 lines
  // show 15 plus "... i 5 wiecej".
  if (static_cast<int>(shown.size()) > kMaxShown) {
    const size_t more = shown.size() - (kMaxShown - 1);
    shown.resize(kMaxShown - 1);
    shown.push_back("... i " + std::to_string(more) + " wiecej");
  }
  const int height = static_cast<int>(shown.size()) + 4;  // frame, title, blank row, lines
  // Centred vertically. For 16 shown lines the height is 20, so top is (kRows - 20) / 2.
  const int top = (platform::kRows - height) / 2, bottom = top + height - 1;
  auto& s = rt.screen;
  const int cur_row = s.row(), cur_col = s.col();
  const platform::SavedRect saved = s.save(top, kLeft, bottom, kRight);
  const std::string previous = s.set_color("");
  s.clear(top, kLeft, bottom, kRight, platform::make_attr(7, 0));
  s.frame(top, kLeft, bottom, kRight, platform::Frame::kDouble, parse_pair("W+/R", 0));
  const auto cut = [](std::string_view t) { return std::string(t.substr(0, kWidth)); };
  s.say(top + 1, kLeft + 2, cut(title), parse_pair("RG+/N", 0));
  int row = top + 3;
  for (const std::string& line : shown) s.say(row++, kLeft + 2, cut(line), parse_pair("W+/N", 0));
  // The list stays on screen until any key is pressed.
  rt.keys.wait(0);
  s.set_color(previous);
  s.restore(saved);
  s.set_cursor(cur_row, cur_col);
}

}  // namespace tables
