// The PDF copy reads its report once and decides UTF-8 on the way: the conversion that
// checks as it goes, the reader's switch to code page 852, and the second pass for a
// report that proves not to be UTF-8 only after UTF-8 letters.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/report/pdf.h"
#include "lib/report/pdf_text.h"
#include "lib/report/pdf_writer.h"
#include "platform/cp852.h"
#include "platform/report_text.h"
#include "tests/support/test_runtime.h"

namespace {

using report::PdfReportReader;
using testing_support::read_file;
using testing_support::write_file;

const std::string kZazolc = "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87";  // Zażółć in UTF-8

// About `bytes` bytes of report lines in UTF-8, each with Polish letters.
std::string utf8_lines(size_t bytes) {
  std::string s;
  for (int i = 0; s.size() < bytes; ++i)
    s += "wiersz " + std::to_string(i) + " " + kZazolc + "\r\n";
  return s;
}

std::string ascii_lines(size_t bytes) {
  std::string s;
  for (int i = 0; s.size() < bytes; ++i) s += "wiersz " + std::to_string(i) + " (zwykly)\r\n";
  return s;
}

struct Read {
  std::vector<std::string> lines;
  bool utf8 = false;
  bool restart = false;
};

Read read_all(std::string_view bytes, bool utf8) {
  PdfReportReader r;
  r.open_bytes(bytes, utf8);
  Read out;
  while (!r.at_end()) out.lines.emplace_back(r.read_line());
  out.utf8 = r.utf8();
  out.restart = r.must_restart();
  return out;
}

std::string pdf_of(PdfReportReader& reader, const platform::DateTime& created, bool* ok) {
  std::string pdf;
  *ok = report::write_pdf(reader, created, [&pdf](std::string_view b) {
    pdf += b;
    return true;
  });
  return pdf;
}

TEST(Utf8InPlace, ConvertsAsFromUtf8AndStopsWhereTheTextIsNotUtf8) {
  struct Case {
    const char* what;
    std::string text;
    size_t taken;  // bytes converted; npos: all
  };
  const std::vector<Case> cases = {
      {"ASCII", "plain text, longer than sixteen bytes", std::string::npos},
      {"letters between ASCII runs",
       "abcdefghijklmnopq" + kZazolc + "rstuvwxyz0123456789" + kZazolc, std::string::npos},
      {"a character without a byte of its own", "x\xE2\x82\xACy", std::string::npos},
      {"a character cut by the end", "ab" + kZazolc + "\xC5", 12},
      {"a stray continuation byte", "abc\x80" + kZazolc, 3},
      {"an overlong form", "abc\xC0\xAF", 3},
      {"a surrogate", "a\xED\xA0\x80", 1},
      {"past U+10FFFF", "a\xF4\x90\x80\x80", 1},
      {"a lead byte not followed by continuation bytes", "a\xE2\x41\x41", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string buf = c.text;
    const size_t expected = std::min(c.taken, c.text.size());
    size_t taken = 0;
    const size_t written =
        platform::report_text::utf8_to_cp852(buf.data(), buf.size(), buf.data(), &taken);
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(buf.substr(0, written), platform::cp852::from_utf8(c.text.substr(0, expected)));
    // What the whole-text check says agrees: valid as far as taken.
    platform::report_text::Utf8Check check;
    check.feed(c.text.substr(0, taken));
    EXPECT_TRUE(check.still_valid());
  }
}

TEST(Utf8InPlace, TellsAnUnfinishedCharacterFromABrokenOne) {
  using platform::report_text::utf8_unfinished;
  EXPECT_TRUE(utf8_unfinished("\xC5"));
  EXPECT_TRUE(utf8_unfinished("\xE2\x82"));
  EXPECT_TRUE(utf8_unfinished("\xF0\x9F\x98"));
  EXPECT_FALSE(utf8_unfinished(""));
  EXPECT_FALSE(utf8_unfinished("\x80"));
  EXPECT_FALSE(utf8_unfinished("\xE2\x41"));
  EXPECT_FALSE(utf8_unfinished("\xFF"));
  EXPECT_FALSE(utf8_unfinished("a"));
}

TEST(PdfOnePass, ReaderDecidesUtf8AsItReads) {
  // Chunks are 64 KB: "late" bytes come after the first chunks were converted and given.
  const std::string early_ascii = ascii_lines(300'000);
  const std::string utf8 = utf8_lines(300'000);
  struct Case {
    const char* what;
    std::string report;
    bool utf8, restart;
  };
  // A character split across the 64 KB chunk boundary, then more lines.
  std::string straddle = std::string(65535, 'a') + kZazolc + "\r\n" + utf8;
  const std::vector<Case> cases = {
      {"valid UTF-8 with letters", utf8, true, false},
      {"a character across a chunk boundary", straddle, true, false},
      {"plain ASCII", early_ascii, false, false},
      {"ASCII, then a code page 852 letter", early_ascii + "\xA5\xBE\r\n" + utf8, false, false},
      {"ASCII, then a character cut by the end", early_ascii + "\xC5", false, false},
      {"UTF-8 letters, then an invalid byte", utf8 + "z\xA5z\r\n", false, true},
      {"letters and an invalid byte in the first chunk", kZazolc + "\r\n\xA5\r\n" + utf8, false,
       false},
      {"UTF-8 letters, then a character cut by the end", utf8 + "\xC5", false, true},
      {"a byte order mark, then an invalid byte", "\xEF\xBB\xBF" + early_ascii + "\xFF", false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read got = read_all(c.report, true);
    EXPECT_EQ(got.utf8, c.utf8);
    EXPECT_EQ(got.restart, c.restart);
    if (c.restart) continue;
    // Lines as the report, decided as a whole beforehand, reads.
    std::string as_cp852 = c.report;
    if (platform::report_text::is_utf8(c.report))
      as_cp852 = platform::report_text::line_to_cp852(c.report, true);
    EXPECT_EQ(got.lines, read_all(as_cp852, false).lines);
  }
}

TEST(PdfOnePass, WriterStopsWhenTheReportMustBeReadAgain) {
  PdfReportReader reader;
  const std::string report = utf8_lines(200'000) + "\xFF\r\n";
  reader.open_bytes(report, true);
  bool ok = true;
  pdf_of(reader, {2026, 12, 9, 23, 43, 41, 0}, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(reader.must_restart());
}

// A report that looks like UTF-8 for its first megabyte and then holds a byte that is not
// UTF-8 is converted exactly as a code page 852 report, and the PDF checks out.
TEST(PdfOnePass, LateInvalidByteGivesTheCodePage852Pdf) {
  testing_support::TestRuntime t;
  const std::string report =
      utf8_lines(1 << 20) + "Gda\xA4sk \xBE\xA2\x88\x86\r\n" + utf8_lines(1000);
  write_file(t.file("raport.txt"), report);
  t.rt.vars.PLIK = "RAPORT.TXT";
  const std::string target = report::TWORZ_PDF(t.rt, "MIESZANY");
  ASSERT_EQ(target, "PDF\\MIESZANY.PDF");
  const std::string pdf = read_file(t.rt.files.resolve(target));

  PdfReportReader as_cp852;
  as_cp852.open_bytes(report, false);
  bool ok = false;
  EXPECT_EQ(pdf, pdf_of(as_cp852, t.rt.clock.now(), &ok));
  EXPECT_TRUE(ok);
  // No partial file of the first pass is left beside it.
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(t.file("pdf"))) {
    ++files;
    EXPECT_EQ(e.path().filename(), "mieszany.pdf");
  }
  EXPECT_EQ(files, 1u);
#if !defined(_WIN32)  // qpdf is a Linux program here
  std::string out;
  EXPECT_EQ(testing_support::run_command(
                "qpdf --check '" + t.rt.files.resolve(target).string() + "'", &out),
            0)
      << out;
#endif
}

}  // namespace
