// Reports written in UTF-8 (every JPK document is) shown, printed and converted with their
// Polish letters: the one place that decides whether a report is UTF-8 and turns its lines
// into the code page 852 bytes the screen, the printer fonts and the PDF writer use.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform::report_text {

// Valid UTF-8 from start to end and holding at least one byte above 127. A report that is
// plain ASCII or not valid UTF-8 is read as code page 852 bytes, as it stands.
bool is_utf8(std::string_view bytes);
// The same test over a whole file, read in blocks (memory stays flat); false when the file
// cannot be read.
bool is_utf8_file(const std::filesystem::path& path);

// One line of a UTF-8 report in code page 852: a byte order mark at the start of the
// report's first line is dropped; a character code page 852 has no byte for becomes "?".
std::string line_to_cp852(std::string_view utf8_line, bool first_line);

// Checks and converts in one pass: the UTF-8 bytes `src[0, size)` become code page 852 bytes
// at `dst`, as from_utf8 converts valid text ("?" for a character without a byte). `dst`
// may be `src` itself or lie before it, since every character gives one byte. Stops before
// the first character that is not valid UTF-8 (as Utf8Check decides) or is cut by the end
// of `src`; `*taken` tells how many bytes of `src` were converted. Returns the bytes written.
size_t utf8_to_cp852(const char* src, size_t size, char* dst, size_t* taken);
// Whether `tail`, where utf8_to_cp852 stopped, is the valid start of a character that the
// bytes after it could finish.
bool utf8_unfinished(std::string_view tail);

// Incremental form of is_utf8 for callers that already stream the bytes.
class Utf8Check {
 public:
  void feed(std::string_view bytes);
  // True when everything fed is valid UTF-8, ends on a character boundary and held a
  // byte above 127.
  bool is_utf8() const { return valid_ && pending_ == 0 && high_; }
  bool still_valid() const { return valid_; }

 private:
  bool valid_ = true;
  bool high_ = false;
  int pending_ = 0;       // continuation bytes still expected
  char32_t partial_ = 0;  // bits of the character being read
  int length_ = 0;        // length of that character
};

}  // namespace platform::report_text
