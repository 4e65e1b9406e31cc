// The text side of the PDF copy of a report: reading the report in 200-byte steps (UTF-8
// reports turned into code page 852 first) and KODUJ, which turns one line into the text
// of its PDF text object, its size and the accent rows drawn over its Polish letters.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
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

// Most report lines hold no ESC, no BS and no byte above 127: KODUJ draws such a line as
// it stands, without its trailing blanks, in the size the previous line ended at, with no
// accents. For such a line this gives that text and true; for any other line, false.
bool plain_line(std::string_view line, std::string_view* text);

// How a report's bytes are taken: as UTF-8 when the report proves to be UTF-8 (valid from
// start to end and holding a byte above 127), or always as code page 852.
enum class ReportCoding { kDetect, kCp852 };

// Reads a report the way the PDF writer takes it: each read looks at the next 200 bytes;
// the line is the text before the first CR LF in them (or before the first CR), and
// 200 bytes without a CR are passed over as an empty line. A report that is valid UTF-8
// and holds bytes above 127 is turned into code page 852 as it is read. Memory stays
// flat whatever the report's size or line length.
//
// The report is read once: UTF-8 is checked while it is converted, in chunks of 64 KB. A
// report that turns out not to be UTF-8 is taken as code page 852 from there on when
// everything given before that chunk was plain ASCII (which reads the same either way);
// when UTF-8 letters were already given, the reader stops and must_restart() tells the
// caller to read the report again with ReportCoding::kCp852.
class PdfReportReader {
 public:
  PdfReportReader();
  ~PdfReportReader();
  PdfReportReader(const PdfReportReader&) = delete;
  PdfReportReader& operator=(const PdfReportReader&) = delete;

  // Opens the report and takes its size (bytes added later are not read); false when it
  // cannot be opened.
  bool open(const std::filesystem::path& path, ReportCoding coding = ReportCoding::kDetect);
  // Reads from memory (tests and the fuzz target): `utf8` false reads code page 852
  // whatever the bytes, true decides as a file is decided.
  void open_bytes(std::string_view bytes, bool utf8);
  // The report is being read as UTF-8: valid so far and holding a byte above 127. Final
  // once the reader is at its end.
  bool utf8() const { return detect_ && converted_high_; }

  // Every byte of the report has been read (or the reader stopped for a restart).
  bool at_end();
  // The next line; "" after the end. The view lives until the next call.
  std::string_view read_line();
  // A read of the file failed (other than at its end).
  bool failed() const { return failed_; }
  // The report proved not to be UTF-8 after UTF-8 letters had been given out: the lines
  // given are wrong and the report must be read again as code page 852.
  bool must_restart() const { return restart_; }

 private:
  // Makes at least `want` bytes available after pos_, as far as the report has them.
  void fill(size_t want);
  // Raw bytes of the report: from the file or the memory given. 0 at the end.
  size_t read_raw(char* dst, size_t max);
  // Converts the raw bytes after end_ that are UTF-8; decides when they are not.
  void convert();

  std::FILE* file_ = nullptr;
  int64_t left_ = 0;  // raw bytes not yet read
  std::string_view memory_;
  bool detect_ = false;          // still reading as UTF-8
  bool converted_high_ = false;  // a byte above 127 has been converted (or a BOM dropped)
  bool started_ = false;         // the report's first bytes have been converted
  bool failed_ = false;
  bool restart_ = false;
  // [pos_, end_): code page 852 bytes ready to be taken; [end_, raw_end_): raw bytes of a
  // character not yet complete. One buffer, allocated once.
  std::unique_ptr<char[]> buf_;
  size_t pos_ = 0, end_ = 0, raw_end_ = 0;
};

}  // namespace report
