// The text side of the PDF copy of a report: reading the report in 200-byte steps (UTF-8
// reports turned into code page 852 first) and KODUJ, which turns one line into the text
// of its PDF text object, its size and the accent rows drawn over its Polish letters.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace report {

// Accent rows, in the order their text objects follow a line's own.
enum AccentRow { kAcuteCapital, kAcuteSmall, kOgonek, kDotCapital, kDotSmall, kAccentRows };
constexpr int kAccentWidth = 200;  // positions of one accent row

// One report line as the PDF draws it.
struct PdfLine {
  PdfLine();
  std::string text;    // bytes of the PDF standard encoding, not yet escaped
  int size = 8;        // 16: /F1 at 16 points; 8: /F2 at 8 points
  bool buyer = false;  // the buyer line: its first 12 characters large, the rest small
  std::array<std::array<char, kAccentWidth>, kAccentRows> rows{};  // glyph or blank
  std::array<bool, kAccentRows> used{};
};

// The conversion state that carries from one line to the next: the size the previous
// line ended at.
struct PdfCoder {
  bool ended_large = false;
};

// Converts one report line (code page 852 bytes, without its line end): printer control
// sequences that pick the print size are taken off and set the size, overstrikes and
// guillemets are dropped, Polish letters become their base letters with the accent
// marked in an accent row at the letter's column, Ł/ł become Lslash/lslash and the box
// line an em dash.
void KODUJ(PdfCoder& coder, std::string_view line, PdfLine* out);

// Reads a report the way the PDF writer takes it: each read looks at the next 200 bytes;
// the line is the text before the first CR LF in them (or before the first CR), and
// 200 bytes without a CR are passed over as an empty line. A report that is valid UTF-8
// and holds bytes above 127 is turned into code page 852 as it is read. Memory stays
// flat whatever the report's size or line length.
class PdfReportReader {
 public:
  PdfReportReader() = default;
  ~PdfReportReader();
  PdfReportReader(const PdfReportReader&) = delete;
  PdfReportReader& operator=(const PdfReportReader&) = delete;

  // Opens the report and takes its size (bytes added later are not read); false when it
  // cannot be opened.
  bool open(const std::filesystem::path& path);
  // Reads from memory (tests and the fuzz target); `utf8` as the file test would decide.
  void open_bytes(std::string_view bytes, bool utf8);
  bool utf8() const { return utf8_; }

  // Every byte of the report has been read.
  bool at_end();
  // The next line; "" after the end. The view lives until the next call.
  std::string_view read_line();
  // A read of the file failed (other than at its end).
  bool failed() const { return failed_; }

 private:
  // Makes at least `want` bytes available after pos_, as far as the report has them.
  void fill(size_t want);
  // Raw bytes of the report: from the file or the memory given. 0 at the end.
  size_t read_raw(char* dst, size_t max);

  std::FILE* file_ = nullptr;
  int64_t left_ = 0;  // raw bytes not yet read
  std::string_view memory_;
  bool utf8_ = false;
  bool first_line_ = true;  // the next UTF-8 piece converted starts the report
  bool failed_ = false;
  std::string raw_;  // UTF-8 bytes read but not yet converted (an unfinished line)
  std::string buf_;  // code page 852 bytes ready to be taken
  size_t pos_ = 0;
};

}  // namespace report
