// The JPK_VAT line reader on arbitrary file contents, in two layers.
//
// First the line scan, on every line of the input and on the input as one line, against a
// byte-by-byte model: where ">" and "</" first stand, whether the line opens or closes a
// sales row, and the folded head of the line (the scan works sixteen bytes at a time and
// reads the last bytes as the block that ends with the line, so lengths around 16 matter).
//
// Then the whole reader: the bytes are a source file read into a fresh merge work table in a
// memory-backed folder, with the report output going to a file. The report must be the lines
// as read, each with CR LF, and the rows stored must be the rows the model counts.
// fuzz-sources: @project
// fuzz-options: -max_len=16384
// fuzz-pkg: cairo cairo-pdf cairo-ft fontconfig freetype2 libxml-2.0 ncursesw
// fuzz-libs: -lcups
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/czyt_xml_jpk.h"
#include "app/jpk_dbf.h"
#include "app/jpk_line_scan.h"
#include "app/startup.h"
#include "fuzz/fuzz_support.h"
#include "lib/tables/_readl.h"
#include "platform/runtime.h"
#include "platform/scripted_terminal.h"

namespace {

using fuzz_support::check;
using fuzz_support::Scratch;

char fold(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool folded_at(std::string_view line, size_t at, std::string_view pattern) {
  if (line.size() - at < pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i)
    if (fold(line[at + i]) != pattern[i]) return false;
  return true;
}

app::RowTag model_row(std::string_view line) {
  bool closes = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (folded_at(line, i, "<TNS:SPRZEDAZWIERSZ")) return app::RowTag::kOpens;
    if (folded_at(line, i, "</TNS:SPRZEDAZWIERSZ")) closes = true;
  }
  return closes ? app::RowTag::kCloses : app::RowTag::kNone;
}

void check_scan(std::string_view line) {
  const app::LineScan s = app::scan_line(line);
  check(s.first_gt == line.find('>'), "first >");
  check(s.first_close == line.find("</"), "first </");
  check(s.row == model_row(line), "row tag");
  const size_t gt = line.find('>'), close = line.find("</");
  const std::string_view value =
      gt == std::string_view::npos || close == std::string_view::npos || close <= gt
          ? std::string_view()
          : line.substr(gt + 1, close - gt - 1);
  check(app::element_value(line) == value, "element value");
  const app::FoldedHead head(line);
  for (size_t i = 0; i < app::FoldedHead::kSize; ++i)
    check(head[i] == (i < line.size() ? fold(line[i]) : '\0'), "folded head");
  check(head.begins_with("<TNS:") == folded_at(line, 0, "<TNS:"), "head begins with");
}

// The reader's line rule: LF ends a line, a CR before it is dropped, at most 748 bytes
// within a 750-byte reach; otherwise an empty line that takes one byte.
std::vector<std::string_view> model_lines(std::string_view file) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < file.size()) {
    const std::string_view w = file.substr(pos, tables::kLineReach);
    const size_t j = w.find('\n');
    const size_t len = j == std::string_view::npos ? 0 : j > 0 && w[j - 1] == '\r' ? j - 1 : j;
    if (j != std::string_view::npos && len <= tables::kMaxLine) {
      lines.push_back(w.substr(0, len));
      pos += j + 1;
    } else {
      lines.push_back({});
      ++pos;
    }
  }
  return lines;
}

std::string_view strip_leading(std::string_view line) {
  const size_t i = line.find_first_not_of(" \t\r\n");
  return i == std::string_view::npos ? std::string_view() : line.substr(i);
}

// Rows stored: a closing line after an opening one, header period lines aside.
long model_rows(const std::vector<std::string_view>& lines) {
  long rows = 0;
  bool open = false;
  for (std::string_view raw : lines) {
    const std::string_view line = strip_leading(raw);
    if (folded_at(line, 0, "<TNS:DATAOD") || folded_at(line, 0, "<TNS:DATADO")) continue;
    switch (model_row(line)) {
      case app::RowTag::kOpens:
        open = true;
        break;
      case app::RowTag::kCloses:
        rows += open;
        open = false;
        break;
      case app::RowTag::kNone:
        break;
    }
  }
  return rows;
}

std::string read_all(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> lines = model_lines(file);
  for (std::string_view line : lines) check_scan(line);
  check_scan(file);

  static const Scratch scratch;
  {
    std::ofstream out(scratch.folder / "source.xml", std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  platform::FixedClock clock({2026, 12, 9, 23, 43, 41, 0});
  platform::ScriptedTerminal term(clock);
  platform::Runtime rt(scratch.folder, term, clock,
                       platform::Environment{{"HOME", scratch.folder.string()}});
  app::JpkSession doc;
  app::create_session_variables(rt, doc);
  app::create_row_buffer(doc);
  check(app::TWORZ_JPK_DBF(rt), "the merge work table is made");
  rt.out.set_echo(false);
  check(rt.out.set_printer_file("report.txt"), "the report file opens");
  rt.out.set_printer(true);

  const app::ReadSummary summary = app::CZYT_XML_JPK(rt, doc, "source.xml");
  rt.out.close_printer_file();
  check(summary.opened, "the source opens");
  check(!summary.write_failed && !summary.capped, "no write failure, no cap");
  check(summary.lines == static_cast<long>(lines.size()), "lines read");
  check(summary.rows == model_rows(lines), "rows stored");
  check(rt.tables.slot(app::kJpkSlot)->reccount() == summary.rows, "rows in the table");

  std::string expected;
  for (std::string_view line : lines) (expected += line) += "\r\n";
  const std::string report = read_all(scratch.folder / "report.txt");
  check(report.compare(0, expected.size(), expected) == 0, "the report copies every line");
  static const std::string tail = report.substr(expected.size());
  check(report.substr(expected.size()) == tail, "the report ends the same way every time");
  return 0;
}
