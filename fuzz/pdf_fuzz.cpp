// Fuzz target (fuzz/run pdf SECONDS) for the PDF copy of a report: the 200-byte line reading (as
// code page 852 and as UTF-8), KODUJ and the text objects of each line, and a whole PDF of the
// input; deciding UTF-8 while reading agrees with deciding it beforehand.
// fuzz-sources: lib/report/pdf_text.cpp lib/report/pdf_writer.cpp platform/report_text.cpp
// fuzz-sources: platform/cp852.cpp platform/posix/os_posix.cpp
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/report/pdf_text.h"
#include "lib/report/pdf_writer.h"
#include "platform/report_text.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (bool utf8 : {false, true}) {
    if (utf8 && !platform::report_text::is_utf8(input)) continue;
    report::PdfReportReader reader;
    reader.open_bytes(input, utf8);
    report::PdfCoder coder;
    report::PdfLine line;
    std::string content;
    size_t lines = 0;
    while (!reader.at_end()) {
      const std::string_view text = reader.read_line();
      check(text.size() < 200);
      report::KODUJ(coder, text, &line);
      check(line.text.size() <= text.size());
      check(line.size == 8 || line.size == 16);
      content.clear();
      report::append_line_objects(line, 820, &content);
      // Every parenthesis and backslash of a text is escaped: the literal strings balance.
      int depth = 0;
      for (size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\\') {
          ++i;
          continue;
        }
        if (content[i] == '(') ++depth;
        if (content[i] == ')') --depth;
        check(depth == 0 || depth == 1);
      }
      check(depth == 0);
      check(++lines <= size + 1);
    }
    report::PdfReportReader again;
    again.open_bytes(input, utf8);
    uint64_t bytes = 0;
    report::PdfStats stats;
    check(report::write_pdf(
        again, {2026, 12, 9, 23, 43, 41, 0},
        [&bytes](std::string_view b) {
          bytes += b.size();
          return true;
        },
        &stats));
    check(stats.bytes == bytes && stats.pages >= 1);
  }
  // Deciding UTF-8 while reading gives the lines that deciding beforehand gives, or asks
  // for a second pass as code page 852, which only input that is not UTF-8 may do.
  const bool is_utf8 = platform::report_text::is_utf8(input);
  const std::string decided_bytes =
      is_utf8 ? platform::report_text::line_to_cp852(input, true) : std::string(input);
  report::PdfReportReader detect, decided;
  detect.open_bytes(input, true);
  decided.open_bytes(decided_bytes, false);
  while (!detect.at_end()) {
    const std::string line(detect.read_line());
    if (detect.must_restart()) break;
    check(!decided.at_end() && line == decided.read_line());
  }
  if (detect.must_restart())
    check(!is_utf8);
  else
    check(decided.at_end() && detect.utf8() == is_utf8);
  return 0;
}
