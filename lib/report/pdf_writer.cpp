// The PDF object writer. Pages are written as they fill, so only the current page's
// content and one byte offset per object are held, whatever the report's size.
//
// Object numbers: 1 information, 2 catalog, 3 page tree, 5 a number, 7 and 9 the fonts
// /F1 and /F2, 8 their descriptor, 301 viewer preferences; page n (up to 100) has its page
// object at 100 + n and its content at 200 + n; from page 101 on they are 302 + 2(n - 101)
// and 303 + 2(n - 101), so any number of pages fits.
#include "lib/report/pdf_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "lib/report/byte_scan.h"

namespace report {
namespace {

constexpr int kX = 22;         // left edge of every line
constexpr int kTop = 820;      // baseline of a page's first line
constexpr int kLineStep = 13;  // baseline distance
constexpr int kBottom = 40;    // lines are placed while the baseline is above this
constexpr int kBuyerIndent = 145;
constexpr size_t kBuyerLabel = 12;  // characters of the buyer line in the line's own size
// Bytes gathered before they are handed on: more than the file's own buffer, so that
// they reach the file without another copy.
constexpr size_t kFlushAt = 1 << 18;

void append_int(std::string* s, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  s->append(buf, r.ptr);
}

// The shortest decimal form: 22, 820, 23.5.
void append_number(std::string* s, double v) {
  const auto whole = static_cast<int64_t>(v);
  if (static_cast<double>(whole) == v) return append_int(s, whole);
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  s->append(buf, r.ptr);
}

// Where each accent row's text object sits relative to the line.
constexpr double kRowDx[kAccentRows] = {0, 0, 1.5, 0, 0};
constexpr double kRowDy[kAccentRows] = {1, 0, 0, 1, 0};

// The opening of a text object, up to its text: the font and the place.
void append_opening(std::string* c, int size, double x, double y) {
  using namespace std::string_view_literals;
  c->append(size == 16 ? "\n  BT\n    /F1 16 Tf\n     "sv : "\n  BT\n    /F2 8 Tf\n     "sv);
  append_number(c, x);
  c->push_back(' ');
  append_number(c, y);
  c->append(" Td\n ("sv);
}

// The openings of a line's own text object and of its accent rows, for each size and line
// of a page: the same strings for every page, made once.
class LineOpenings {
 public:
  static constexpr int kOwn = kAccentRows;  // the line's own text object, after the rows

  LineOpenings() {
    for (int large = 0; large < 2; ++large)
      for (int k = 0; k < kLinesPerPage; ++k) {
        const int y = kTop - k * kLineStep, size = large ? 16 : 8;
        for (int r = 0; r < kAccentRows; ++r)
          append_opening(&openings_[large][k][r], size, kX + kRowDx[r], y + kRowDy[r]);
        append_opening(&openings_[large][k][kOwn], size, kX, y);
      }
  }
  static constexpr int kLinesPerPage = (kTop - kBottom - 1) / kLineStep + 1;

  // The openings for baseline y (indexed by accent row, then kOwn), or nullptr when y is
  // not a line's baseline.
  const std::string* find(int size, int y) const {
    const int k = (kTop - y) / kLineStep;
    if (k < 0 || k >= kLinesPerPage || kTop - k * kLineStep != y) return nullptr;
    return line(size, k);
  }
  // The openings of a page's line k (from 0).
  const std::string* line(int size, int k) const { return openings_[size == 16][k]; }

 private:
  std::string openings_[2][kLinesPerPage][kAccentRows + 1];
};

// Whether any of the eight bytes of `w` is a backslash or a parenthesis.
constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
constexpr uint64_t has_byte(uint64_t w, unsigned char b) {
  const uint64_t x = w ^ (kOnes * b);
  return (x - kOnes) & ~x & kHighs;
}
constexpr bool needs_escape(uint64_t w) {
  return (has_byte(w, '\\') | has_byte(w, '(') | has_byte(w, ')')) != 0;
}

constexpr std::array<bool, 256> escape_table() {
  std::array<bool, 256> t{};
  t['\\'] = t['('] = t[')'] = true;
  return t;
}
constexpr std::array<bool, 256> kEscaped = escape_table();

void append_escaped(std::string* c, std::string_view text) {
  const char* const p = text.data();
  const size_t n = text.size();
  if (!has_any_byte<false, '\\', '(', ')'>(p, n)) {
    c->append(p, n);
    return;
  }
  size_t run = 0, i = 0;
  for (;;) {
    // Whole words without a special byte, then byte by byte up to the next one.
    uint64_t word;
    while (i + 8 <= n && (std::memcpy(&word, p + i, 8), !needs_escape(word))) i += 8;
    while (i < n && !kEscaped[static_cast<unsigned char>(p[i])]) ++i;
    if (i == n) break;
    c->append(p + run, i - run);
    c->push_back('\\');
    run = i++;
  }
  c->append(p + run, n - run);
}

// One text object: the font, its place and the text as a literal string. `plain` texts
// (accent rows) hold no character that needs escaping.
void text_object(std::string* c, int size, double x, double y, std::string_view text,
                 bool plain = false) {
  using namespace std::string_view_literals;
  append_opening(c, size, x, y);
  // Backslashes and parentheses are escaped, except in accent rows, which have none.
  if (plain)
    c->append(text);
  else
    append_escaped(c, text);
  c->append(") Tj\n  ET"sv);
}

const LineOpenings& openings() {
  static const LineOpenings made;
  return made;
}

// A line's own text object, through its opening when one was made for y.
void append_own_object(const std::string* opening, std::string_view text, int size, int y,
                       std::string* content) {
  using namespace std::string_view_literals;
  if (opening) {
    content->append(opening[LineOpenings::kOwn]);
    append_escaped(content, text);
    content->append(") Tj\n  ET"sv);
  } else {
    text_object(content, size, kX, y, text);
  }
}

bool marked(const std::array<char, kAccentWidth>& row, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (row[i] != ' ') return true;
  return false;
}

// The bytes of the PDF, counted so that every object's offset is known.
class Output {
 public:
  explicit Output(const PdfEmit& emit) : emit_(emit) { buf_.reserve(2 * kFlushAt); }
  uint64_t offset() const { return written_ + buf_.size(); }
  void put(std::string_view bytes) {
    buf_ += bytes;
    if (buf_.size() >= kFlushAt) flush();
  }
  // The bytes not yet handed on, for writing a page's content in place; nothing is
  // handed on until the next put.
  std::string& pending() { return buf_; }
  bool flush() {
    if (ok_ && !buf_.empty()) ok_ = emit_(buf_);
    written_ += buf_.size();
    buf_.clear();
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  const PdfEmit& emit_;
  std::string buf_;
  uint64_t written_ = 0;
  bool ok_ = true;
};

void write_font(Output& out, int number, const char* name, const char* width) {
  std::string s = std::to_string(number) + " 0 obj\n<<\n/Type /Font\n/Subtype /Type1\n/Name /" +
                  name + "\n/BaseFont /CourierNew\n/FirstChar 32\n/LastChar 255\n/Widths [\n";
  for (int line = 0; line < 14; ++line) {
    for (int i = 0; i < 16; ++i) {
      s += width;
      s += i < 15 ? " " : line < 13 ? "\n" : "]\n";
    }
  }
  s += "/Encoding /StandardEncoding\n/FontDescriptor 8 0 R\n>>\nendobj\n";
  out.put(s);
}

constexpr uint64_t kTenDigits = 10'000'000'000ull;

// `v` (below 10^10) right-aligned in ten characters at `out`, padded with `pad`: what
// "%10zu" (blank) or "%010llu" (zero) prints, without printf's cost per page and object.
void format_padded(char* out, uint64_t v, char pad) {
  int i = 10;
  do {
    out[--i] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0 && i > 0);
  while (i > 0) out[--i] = pad;
}

std::string two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v % 100);
  return buf;
}

}  // namespace

int64_t pdf_page_object(int64_t page) {
  return page <= 100 ? 100 + page : 302 + 2 * (page - 101);
}

int64_t pdf_content_object(int64_t page) {
  return page <= 100 ? 200 + page : 303 + 2 * (page - 101);
}

void append_line_objects(const PdfLine& line, int y, std::string* content) {
  if (!line.buyer) {
    using namespace std::string_view_literals;
    const std::string* const opening = openings().find(line.size, y);
    append_own_object(opening, line.text, line.size, y, content);
    for (int r = 0; r < kAccentRows; ++r) {
      if (!line.used[r]) continue;
      const std::string_view row(line.rows[r].data(), kAccentWidth);
      if (opening) {
        content->append(opening[r]);
        content->append(row);
        content->append(") Tj\n  ET"sv);
      } else {
        text_object(content, line.size, kX + kRowDx[r], y + kRowDy[r], row, true);
      }
    }
    return;
  }
  // The buyer line: its label in the line's size, the name small and indented. Each
  // accent is drawn in the size and place of the part its letter is in.
  const std::string_view text = line.text;
  text_object(content, line.size, kX, y, text.substr(0, kBuyerLabel));
  text_object(content, 8, kX + kBuyerIndent, y, text.substr(std::min(kBuyerLabel, text.size())));
  for (int r = 0; r < kAccentRows; ++r) {
    if (!line.used[r]) continue;
    const std::string_view row(line.rows[r].data(), kAccentWidth);
    if (marked(line.rows[r], 0, kBuyerLabel))
      text_object(content, line.size, kX + kRowDx[r], y + kRowDy[r], row.substr(0, kBuyerLabel));
    if (marked(line.rows[r], kBuyerLabel, kAccentWidth))
      text_object(content, 8, kX + kBuyerIndent + kRowDx[r], y + kRowDy[r],
                  row.substr(kBuyerLabel));
  }
}

bool write_pdf(PdfReportReader& reader, const platform::DateTime& created, const PdfEmit& emit,
               PdfStats* stats) {
  Output out(emit);
  uint64_t fixed[10] = {};  // offsets of objects 1 to 9
  std::vector<uint64_t> page_at, content_at;

  out.put("%PDF-1.4\n%\xC0\xC8\xCC\xD2\r\n");
  fixed[1] = out.offset();
  out.put(
      "1 0 obj\n<<\n/Title (Faktura w formacie PDF)\n/Author (KELBRAN)\n/Creator (KELBRAN)\n"
      "/Producer (VAT TO PDF)\n/CreationDate (D:" +
      std::to_string(created.year) + two(created.month) + two(created.day) + two(created.hour) +
      two(created.minute) + two(created.second) + "+01'00')\n>>\nendobj\n");

  // Pages. An empty report still gets one page: readers refuse a document without any.
  PdfCoder coder;
  PdfLine line;
  const LineOpenings& table = openings();
  std::string head;
  int64_t pages = 0;
  do {
    ++pages;
    content_at.push_back(out.offset());
    head.clear();
    append_int(&head, pdf_content_object(pages));
    head += " 0 obj\n<< /Length";
    out.put(head);
    // The content is written straight after its header; its length, ten characters
    // wide, is filled in once the page is complete.
    std::string& content = out.pending();
    const size_t length_at = content.size();
    content += "          >>stream";
    const size_t start = content.size();
    for (int k = 0, y = kTop; y > kBottom; ++k, y -= kLineStep) {
      const std::string_view raw = reader.read_line();
      // Lines KODUJ would draw as they stand skip it and its accent rows.
      if (std::string_view text; plain_line(raw, &text)) {
        const int size = coder.ended_large ? 16 : 8;
        append_own_object(table.line(size, k), text, size, y, &content);
      } else {
        KODUJ(coder, raw, &line);
        append_line_objects(line, y, &content);
      }
    }
    format_padded(content.data() + length_at, content.size() - start, ' ');
    out.put("\r\nendstream\nendobj\n");

    page_at.push_back(out.offset());
    head.clear();
    append_int(&head, pdf_page_object(pages));
    head +=
        " 0 obj\n<<\n/Type /Page\n/Parent 3 0 R\n/MediaBox [0 0 595 842]\n/Resources\n<<\n"
        "/ProcSet [/PDF/Text]\n/Font\n<<\n/F1 7 0 R\n/F2 9 0 R\n>>\n>>\n/Contents ";
    append_int(&head, pdf_content_object(pages));
    head += " 0 R\n>>\nendobj\n";
    out.put(head);
    if (!out.ok() || reader.must_restart()) return false;
  } while (!reader.at_end());
  if (reader.failed() || reader.must_restart()) return false;

  fixed[5] = out.offset();
  out.put("5 0 obj\n106\nendobj\n");
  fixed[7] = out.offset();
  write_font(out, 7, "F1", "775");
  fixed[9] = out.offset();
  write_font(out, 9, "F2", "467");
  fixed[8] = out.offset();
  out.put(
      "8 0 obj\n<<\n/Type /FontDescriptor\n/FontName /CourierNew\n/Flags 35\n"
      "/FontBBox [0 -211 603 789]\n/StemV 301\n/ItalicAngle 0\n/CapHeight 789\n/Ascent 789\n"
      "/Descent -211\n>>\nendobj\n");
  fixed[3] = out.offset();
  head = "3 0 obj\n<<\n/Type /Pages\n/Count ";
  append_int(&head, pages);
  head += "\n/Kids [";
  out.put(head);
  for (int64_t p = 1; p <= pages; ++p) {
    head.clear();
    if (p > 1) head += ' ';
    append_int(&head, pdf_page_object(p));
    head += " 0 R";
    out.put(head);
  }
  out.put("]\n>>\nendobj\n");
  fixed[2] = out.offset();
  out.put("2 0 obj\n<<\n/Type /Catalog\n/Pages 3 0 R\n/ViewerPreferences 301 0 R\n>>\nendobj\n");
  const uint64_t prefs_at = out.offset();
  out.put("301 0 obj\n<<\n/Type /ViewerPreferences\n>>\nendobj\n");

  // The cross-reference table: every object written, in runs of consecutive numbers.
  const int64_t last = std::max<int64_t>(301, pdf_content_object(pages));
  const auto offset_of = [&](int64_t n) -> int64_t {  // -1: no such object
    if (n < 10) return n == 0 || fixed[n] ? static_cast<int64_t>(fixed[n]) : -1;
    int64_t page = 0;
    bool is_page = false;
    if (n > 100 && n <= 200) {
      page = n - 100, is_page = true;
    } else if (n > 200 && n <= 300) {
      page = n - 200;
    } else if (n == 301) {
      return static_cast<int64_t>(prefs_at);
    } else if (n >= 302) {
      page = 101 + (n - 302) / 2, is_page = (n - 302) % 2 == 0;
    }
    if (page < 1 || page > pages) return -1;
    return static_cast<int64_t>(is_page ? page_at[page - 1] : content_at[page - 1]);
  };
  const uint64_t xref_at = out.offset();
  out.put("xref\n");
  char entry[32];
  for (int64_t n = 0; n <= last;) {
    if (offset_of(n) < 0) {
      ++n;
      continue;
    }
    int64_t end = n;
    while (end + 1 <= last && offset_of(end + 1) >= 0) ++end;
    head.clear();
    append_int(&head, n);
    head += ' ';
    append_int(&head, end - n + 1);
    head += '\n';
    out.put(head);
    for (; n <= end; ++n) {
      if (n == 0) {
        out.put("0000000000 65535 f\r\n");
      } else {
        const uint64_t at = static_cast<uint64_t>(offset_of(n));
        if (at < kTenDigits) {
          std::memcpy(entry, "0000000000 00000 n\r\n", 20);
          format_padded(entry, at, '0');
          out.put(std::string_view(entry, 20));
        } else {
          std::snprintf(entry, sizeof entry, "%010llu 00000 n\r\n",
                        static_cast<unsigned long long>(at));
          out.put(entry);
        }
      }
    }
  }
  head = "trailer\n<<\n/Size ";
  append_int(&head, last + 1);
  head +=
      "\n/Info 1 0 R\n/Root 2 0 R\n"
      "/ID [<60D5E4C31CFA81ACB478908C755CBA6A><60D5E4C31CFA81ACB478908C755CBA6A>]\n>>\n"
      "startxref\n";
  append_int(&head, static_cast<int64_t>(xref_at));
  head += "\n%%EOF\n";
  out.put(head);
  const bool ok = out.flush();
  if (stats) *stats = {pages, out.offset()};
  return ok;
}

}  // namespace report
