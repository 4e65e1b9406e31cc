// The page printer's parser: control bytes, HP PCL escape sequences and Polish letter
// triples turned into calls of a page device.
#include "lib/report/page_parser.h"

#include <algorithm>
#include <string>
#include <vector>

namespace report {
namespace {

constexpr unsigned char kBs = 8;
constexpr unsigned char kFf = 12;
constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;
constexpr unsigned char kEsc = 27;

// Escape values and image numbers are cut here: a longer run of digits cannot overflow,
// and no font or rectangle needs more.
constexpr long kMaxValue = 99999;
// Device units of left margin per margin blank.
constexpr int kMarginUnit = 12;
// A top offset below this gets one character height of the default font added.
constexpr int kShallowTop = 100;
// A form feed with this many bytes or fewer after it in its block starts no page.
constexpr size_t kFormFeedTail = 7;

bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// A number as a text field gives it: leading blanks, an optional sign, the digits.
long number_of(std::string_view s) {
  size_t p = 0;
  while (p < s.size() && s[p] == ' ') ++p;
  bool negative = false;
  if (p < s.size() && (s[p] == '-' || s[p] == '+')) negative = s[p++] == '-';
  long v = 0;
  for (; p < s.size() && is_digit(static_cast<unsigned char>(s[p])); ++p)
    v = std::min(v * 10 + (s[p] - '0'), kMaxValue);
  return negative ? -v : v;
}

}  // namespace

int polish_letter(unsigned char letter, unsigned char accent) {
  switch (letter) {
    case 'a':
      return 165;
    case 'A':
      return 164;
    case 'c':
      return 134;
    case 'C':
      return 143;
    case 'e':
      return 169;
    case 'E':
      return 168;
    case 'l':
      return 136;
    case 'L':
      return 157;
    case 'n':
      return 228;
    case 'N':
      return 227;
    case 'o':
      return 162;
    case 'O':
      return 224;
    case 's':
      return 152;
    case 'S':
      return 151;
    // The dot gives the dotted letter for z but the acute one for Z, and the other way
    // round for any other accent.
    case 'z':
      return accent == '.' ? 190 : 171;
    case 'Z':
      return accent == '.' ? 141 : 189;
    default:
      return -1;
  }
}

PageParser::PageParser(platform::PageDevice& device, int margin, long last_line,
                       ImageResolver images)
    : device_(device), images_(std::move(images)), last_line_(last_line) {
  const platform::PageMetrics m = device_.metrics();
  line_height_ = m.dpi_y / 6;  // six lines per inch, whatever the font
  const platform::PageFont standard;
  top_margin_ = m.offset_y;
  if (m.offset_y < kShallowTop) top_margin_ += standard.point_size * m.dpi_y / 72;
  bottom_limit_ = m.page_height - 2 * top_margin_;
  left_margin_ = m.offset_x + kMarginUnit * std::clamp(margin, 0, 99);
}

void PageParser::begin() {
  device_.start_page();
  font_ = platform::PageFont{};
  device_.select_font(font_);
  device_.set_pen(1, 0x000000);
  x_ = left_margin_;
  y_ = top_margin_;
}

void PageParser::end() {
  device_.end_page();
}

void PageParser::print(std::string_view bytes) {
  if (bytes.empty()) return;
  std::string text(bytes);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  x_ += device_.draw_text(x_, y_, text);
  drawn_ = true;
}

void PageParser::new_line() {
  x_ = left_margin_;
  y_ += line_height_;
}

void PageParser::new_page() {
  device_.end_page();
  device_.start_page();
  // The font in force goes on to the new page with its weight, slant and underline.
  device_.select_font(font_);
  x_ = left_margin_;
  y_ = top_margin_;
}

void PageParser::select_font() {
  device_.select_font(font_);
}

size_t PageParser::parse_block(std::string_view b) {
  const size_t n = b.size();
  const size_t stop = std::min(n, kBlockCut);
  size_t seg = 0, i = 0;
  while (i < stop && !finished_) {
    if (page_due_) {
      page_due_ = false;
      new_page();
    }
    const unsigned char c = static_cast<unsigned char>(b[i]);
    if (c == kCr) {
      print(b.substr(seg, i - seg));
      size_t next = i + 1;
      if (next < n && static_cast<unsigned char>(b[next]) == kLf) ++next;
      seg = i = next;
      if (++line_ > last_line_) {
        finished_ = true;
      } else if (bottom_limit_ - (y_ + line_height_) < line_height_) {
        // The page is full: the next page starts with the next byte, so a report whose
        // last line fills a page ejects no empty page after it.
        page_due_ = true;
      } else {
        new_line();
      }
    } else if (c == kFf) {
      print(b.substr(seg, i - seg));
      if (n - i - 1 > kFormFeedTail) new_page();
      // The byte after the form feed is text, whatever it is.
      seg = i + 1;
      i = std::min(n, i + 2);
    } else if (c == kEsc) {
      print(b.substr(seg, i - seg));
      const size_t len = escape(b, i);
      seg = i;  // an unknown sequence is printed as text, starting with its ESC
      i += len > 0 ? len : 1;
      if (len > 0) seg = i;
    } else if (c == kBs) {
      // The byte before the backspace is the letter, the byte after it the accent.
      const bool has_letter = i > seg;
      const unsigned char letter = has_letter ? static_cast<unsigned char>(b[i - 1]) : 0;
      if (has_letter) print(b.substr(seg, i - 1 - seg));
      if (i + 1 >= n) {
        // Nothing follows: the letter stays as it is.
        if (has_letter) print(b.substr(i - 1, 1));
        seg = i = i + 1;
        continue;
      }
      const unsigned char accent = static_cast<unsigned char>(b[i + 1]);
      const int code = has_letter ? polish_letter(letter, accent) : -1;
      if (code >= 0) {
        print(std::string(1, static_cast<char>(code)));
      } else {
        std::string two;
        if (has_letter) two += static_cast<char>(letter);
        two += static_cast<char>(accent);
        print(two);
      }
      seg = i = i + 2;
    } else {
      ++i;
    }
  }
  if (finished_) return std::max<size_t>(i, 1);
  // A backspace at the cut: its letter goes to the next block with it, so that the
  // triple is read whole there.
  if (i == kBlockCut && i < n && static_cast<unsigned char>(b[i]) == kBs && i > seg) --i;
  // What is left of the block is printed without a line end; the next block goes on
  // at the first byte not taken.
  print(b.substr(seg, i - seg));
  return std::max<size_t>(i, n == 0 ? 0 : 1);
}

size_t PageParser::escape(std::string_view b, size_t i) {
  const size_t n = b.size();
  if (i + 1 >= n) return 0;
  if (b[i + 1] == 'I') return image_line(b, i);
  // A digit two places after the ESC makes a one-byte command (ESC "(10U"), otherwise
  // the command is two bytes (ESC "(s20H", ESC "&l0O").
  const size_t cmd_len = (i + 2 < n && is_digit(static_cast<unsigned char>(b[i + 2]))) ? 1 : 2;
  if (i + 1 + cmd_len > n) return 0;
  const std::string_view cmd = b.substr(i + 1, cmd_len);
  size_t p = i + 1 + cmd_len;
  long value = 0;
  for (; p < n && is_digit(static_cast<unsigned char>(b[p])); ++p)
    value = std::min(value * 10 + (b[p] - '0'), kMaxValue);
  if (p >= n) return 0;
  const char term = b[p];
  const size_t len = p - i + 1;
  const int v = static_cast<int>(value);

  if (cmd == "&l") {
    if (term != 'O') return 0;
    orientation_ = v == 1 ? platform::Orientation::kLandscape : platform::Orientation::kPortrait;
    return len;
  }
  if (cmd == "&d") {
    if (term == '@') {
      font_.underline = false;
    } else if (term == 'D') {
      font_.underline = v == 1;
    } else {
      return 0;
    }
    select_font();
    return len;
  }
  if (cmd == "&k") return len;
  if (cmd == "(") return term == 'U' ? len : 0;
  if (cmd == "(s") {
    switch (term) {
      case 'P':
      case 'T':
      case 'Q':
        return len;
      case 'H':
        font_.cpi = v;
        break;
      case 'V':
        font_.point_size = v;
        break;
      case 'S':
        font_.italic = v == 1;
        break;
      case 'B':
        font_.weight = v * 200;
        break;
      default:
        return 0;
    }
    select_font();
    return len;
  }
  return 0;
}

size_t PageParser::image_line(std::string_view b, size_t i) {
  // The line runs to the next CR (or the end of the block) and takes in an LF after it.
  size_t end = b.find(static_cast<char>(kCr), i);
  if (end == std::string_view::npos) end = b.size();
  const std::string_view text = b.substr(i + 1, end - i - 1);
  size_t after = end;
  if (after < b.size()) ++after;
  if (after < b.size() && static_cast<unsigned char>(b[after]) == kLf) ++after;

  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t semi = text.find(';', start);
    fields.push_back(text.substr(start, semi == std::string_view::npos ? semi : semi - start));
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  if (fields.size() >= 6 && images_) {
    const long x = number_of(fields[2]), y = number_of(fields[3]);
    const long w = number_of(fields[4]), h = number_of(fields[5]);
    std::string_view name = fields[1];
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty() && w > 0 && h > 0) {
      const std::filesystem::path file = images_(name);
      if (!file.empty() && device_.draw_bitmap(file, static_cast<int>(x), static_cast<int>(y),
                                               static_cast<int>(w), static_cast<int>(h)))
        drawn_ = true;
    }
  }
  return after - i;
}

}  // namespace report
