// The PDF copy of a report: line reading, KODUJ, and whole PDFs compared byte for byte
// with the expected files, checked by qpdf, read back by pdftotext and drawn by pdftoppm.
#include "lib/report/pdf_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "lib/report/pdf_text.h"
#include "tests/support/skip_on_windows.h"
#include "tests/support/test_runtime.h"

namespace {

using report::KODUJ;
using report::PdfCoder;
using report::PdfLine;
using report::PdfReportReader;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::write_file;

// A fixed creation time, so written PDFs can match the expected files byte for byte.
const platform::DateTime kCreated{2026, 12, 9, 23, 43, 41, 0};
const std::string kEsc = "\x1b";
// kLarge and kSmall differ only in their fourth and fifth sequences. KODUJ gives size 16 after
// kLarge and size 8 after kSmall.
const std::string kLarge = kEsc + "&l0O" + kEsc + "(10U" + kEsc + "(s0P" + kEsc + "(s6H" + kEsc +
                           "(s14V" + kEsc + "(s0S" + kEsc + "(s0B" + kEsc + "(s4101T" + kEsc +
                           "(s2Q";
const std::string kSmall = kEsc + "&l0O" + kEsc + "(10U" + kEsc + "(s0P" + kEsc + "(s20H" + kEsc +
                           "(s10V" + kEsc + "(s0S" + kEsc + "(s0B" + kEsc + "(s4101T" + kEsc +
                           "(s2Q";

std::filesystem::path fixture(const std::string& name) {
  return testing_support::fixtures_dir() / "pdf" / name;
}

// Every line the reader gives until the report's end.
std::vector<std::string> read_all(std::string_view bytes, bool utf8) {
  PdfReportReader r;
  r.open_bytes(bytes, utf8);
  std::vector<std::string> lines;
  while (!r.at_end()) lines.emplace_back(r.read_line());
  return lines;
}

// The sink appends each chunk and returns true to accept it. The PDF is only whole if write_pdf
// also returns true.
std::string pdf_of_reader(PdfReportReader& reader, report::PdfStats* stats = nullptr) {
  std::string pdf;
  EXPECT_TRUE(report::write_pdf(
      reader, kCreated,
      [&pdf](std::string_view b) {
        pdf += b;
        return true;
      },
      stats));
  return pdf;
}

std::string pdf_of_file(const std::filesystem::path& report) {
  PdfReportReader reader;
  EXPECT_TRUE(reader.open(report)) << report;
  return pdf_of_reader(reader);
}

// A PDF written to a file, checked by qpdf; its text as pdftotext reads it.
std::string check_and_extract(const std::filesystem::path& pdf) {
  std::string out;
  EXPECT_EQ(run_command("qpdf --check '" + pdf.string() + "'", &out), 0) << out;
  // Warnings in qpdf's output also fail the test.
  EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
  std::string text;
  EXPECT_EQ(run_command("pdftotext -layout '" + pdf.string() + "' -", &text), 0);
  return text;
}

// Reads the number after "Pages:" in pdfinfo's output, or returns -1 when that field is missing.
int page_count(const std::filesystem::path& pdf) {
  std::string info;
  run_command("pdfinfo '" + pdf.string() + "'", &info);
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// Lines are cut from steps of 200 bytes. A step that holds no line end becomes an empty line. So
// 200 b's and CR LF give "" for the full step and "" for the CR LF, and 250 c's give "" and then
// the last 50. A lone CR ends a line unless a CR LF follows later in the step.
TEST(PdfLineReading, TakesLinesInStepsOf200Bytes) {
  struct Case {
    const char* what;
    std::string report;
    std::vector<std::string> lines;
  };
  const std::string a199(199, 'a'), b200(200, 'b'), c250(250, 'c');
  const std::vector<Case> cases = {
      {"CR LF and CR both end lines", "jeden\r\ndwa\rtrzy", {"jeden", "dwa", "trzy"}},
      {"a CR before a later CR LF stays in the line", "ab\rcd\r\n", {"ab\rcd"}},
      {"a line of 199 bytes is whole", a199 + "\r\nx\r\n", {a199, "x"}},
      {"a line of 200 bytes loses them all", b200 + "\r\nx\r\n", {"", "", "x"}},
      {"a longer line loses its first 200 bytes", c250 + "\r\n", {"", std::string(50, 'c')}},
      {"a last line without a line end is kept", "a\r\nkoniec", {"a", "koniec"}},
      {"LF alone does not end a line", "a\nb\r\n", {"a\nb"}},
      {"an image command is an empty line", "\x1bI;obraz\r\ntekst\r\n", {"", "tekst"}},
      {"an empty line", "\r\n\r\n", {"", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_all(c.report, false), c.lines) << c.what;
}

// The 200th byte is the CR, and its LF falls into the next step. The pair still ends only one
// line, with no empty line between.
TEST(PdfLineReading, CrLfSplitByThe200ByteStepEndsTheLineOnce) {
  const std::string line(199, 'x');
  EXPECT_EQ(read_all(line + "\r\nnext\r\n", false), (std::vector<std::string>{line, "next"}));
}

// The byte order mark is dropped, and a character that code page 852 cannot hold becomes "?".
TEST(PdfLineReading, Utf8ReportsAreReadAsCodePage852) {
  const std::string utf8 = "\xEF\xBB\xBFZa\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\r\n\xE2\x82\xAC\r\n";
  EXPECT_EQ(read_all(utf8, true), (std::vector<std::string>{"Za\xBE\xA2\x88\x86", "?"}));
  // Line reading counts the converted bytes: 150 two-byte letters make one 150-byte line.
  std::string long_utf8;
  for (int i = 0; i < 150; ++i) long_utf8 += "\xC5\x82";
  EXPECT_EQ(read_all(long_utf8 + "\r\n", true),
            (std::vector<std::string>{std::string(150, '\x88')}));
}

// open() checks the file itself. A file with valid UTF-8 at the start and invalid bytes later is
// read with utf8() false, and its lines keep their raw bytes.
TEST(PdfLineReading, InvalidUtf8AfterAValidStartIsReadAsItStands) {
  const std::string report = "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\r\n\xFF\xC5\r\n";
  testing_support::TempDir tmp;
  const auto path = write_file(tmp.path() / "r.txt", report);
  PdfReportReader r;
  ASSERT_TRUE(r.open(path));
  EXPECT_FALSE(r.utf8());
  EXPECT_EQ(r.read_line(), "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87");
  EXPECT_EQ(r.read_line(), "\xFF\xC5");
}

// Without CR, LF never ends a line. The plain report is 2,000,000 five-byte units, exactly
// 10,000,000 bytes, giving 50,000 empty lines. The UTF-8 unit is 6 bytes but 5 after conversion,
// hence the 5/6 factor.
TEST(PdfLineReading, LongLinesWithoutLineEndsGiveEmptyLinesInFlatMemory) {
  // 10 MB without a CR: every 200 bytes an empty line, read through a fixed buffer.
  for (bool utf8 : {false, true}) {
    std::string report;
    report.reserve(10'000'000);
    while (report.size() < 10'000'000) report += utf8 ? "\xC5\x82xyz\n" : "abcd\n";
    PdfReportReader r;
    r.open_bytes(report, utf8);
    size_t lines = 0, nonempty = 0;
    while (!r.at_end()) {
      ++lines;
      if (!r.read_line().empty()) ++nonempty;
    }
    const size_t cp852_size = utf8 ? report.size() / 6 * 5 : report.size();
    EXPECT_EQ(lines, (cp852_size + 199) / 200) << utf8;
    EXPECT_LE(nonempty, 1u) << utf8;  // only the last piece, shorter than 200 bytes
  }
}

// A line, its coded text and print size, and the accent marks. `marks` lists, for each accent row,
// the columns that must be non-blank. It defaults to no marks.
struct KodujCase {
  const char* what;
  std::string line;
  std::string text;
  int size;
  // Marked accent positions per row: acute capital, acute small, ogonek, dot capital, dot small.
  std::vector<std::vector<int>> marks = {{}, {}, {}, {}, {}};
};

// Accent columns count output characters. In "e\b'\xBE" the overstruck accent is dropped, so the
// mark stands at column 1, not 3. In the first case the base letters stay in the text and their
// marks sit in rows at columns 2, 3 and 5.
TEST(Koduj, ConvertsLettersAndDropsControlSequences) {
  const std::vector<KodujCase> cases = {
      {"Zażółć",
       "Za\xBE\xA2\x88\x86",
       "Zazo\xF8"
       "c",
       8,
       {{}, {3, 5}, {}, {}, {2}}},
      {"capitals",
       "\xA4\x8F\xA8\x9D\xE3\xE0\x97\x8D\xBD",
       "ACE\xE8NOSZZ",
       8,
       {{1, 4, 5, 6, 7}, {}, {0, 2}, {8}, {}}},
      {"small letters",
       "\xA5\x86\xA9\x88\xE4\xA2\x98\xAB\xBE",
       "ace\xF8noszz",
       8,
       {{}, {1, 4, 5, 6, 7}, {0, 2}, {}, {8}}},
      {"overstruck accents are dropped", "e\b'a\b,c\b,\fz", "eacz", 8},
      {"L and l overstruck with a slash", "L\b/l\b/", "\xE8\xF8", 8},
      {"box line and guillemets", "\xC4\xC4\xAEx\xAF", "\xD0\xD0x", 8},
      {"trailing blanks go, leading stay", "  a b   ", "  a b", 8},
      {"lone control bytes stay", "\x1b\x1b\b\b", "\x1b\x1b\b\b", 8},
      {"large-print header", kLarge + "DUZY", "DUZY", 16},
      {"small-print header", kSmall + "maly", "maly", 8},
      {"size switches", "\x1b!!\x1b!\x05x", "x", 8},
      {"a switch to large print", "\x1b!\x01x", "x", 16},
      {"accents counted after dropped bytes", "e\b'\xBE", "ez", 8, {{}, {}, {}, {}, {1}}},
      {"a printer set-up inside the line is dropped", "a" + kSmall + "b", "ab", 8},
      {"special bytes after long plain runs",
       "abcdefghijkLMNOPQRSTl\b/uvwxyz0123\xBE"
       "456789\bx",
       "abcdefghijkLMNOPQRST\xF8uvwxyz0123z456789\bx",
       8,
       {{}, {}, {}, {}, {31}}},
  };
  // A fresh coder for each case, so no print size carries from one case to the next.
  for (const KodujCase& c : cases) {
    PdfCoder coder;
    PdfLine out;
    KODUJ(coder, c.line, &out);
    EXPECT_EQ(out.text, c.text) << c.what;
    EXPECT_EQ(out.size, c.size) << c.what;
    // Collects every non-blank column of each row. `used` must be true exactly when the row has at
    // least one mark.
    for (int r = 0; r < report::kAccentRows; ++r) {
      std::vector<int> marked;
      for (int i = 0; i < report::kAccentWidth; ++i)
        if (out.rows[r][i] != ' ') marked.push_back(i);
      EXPECT_EQ(marked, c.marks[r]) << c.what << " row " << r;
      EXPECT_EQ(out.used[r], !marked.empty()) << c.what << " row " << r;
    }
  }
}

TEST(Koduj, PrintSizeCarriesToTheNextLine) {
  struct Step {
    std::string line;
    int size;
  };
  const std::vector<Step> steps = {
      {"zwykly", 8},      {kLarge + "duzy", 16}, {"dalej", 16},
      {"x" + kSmall, 16}, {"maly", 8},           {"\x1b!!szeroki", 16},
      {"a\x1b!\x05", 16}, {"waski", 8},          {"\x1b!\x11" + kLarge, 16},
      {"po naglowku", 8},
  };
  PdfCoder coder;
  PdfLine out;
  for (const Step& s : steps) {
    KODUJ(coder, s.line, &out);
    EXPECT_EQ(out.size, s.size) << s.line;
  }
}

// The buyer flag is set for the buyer line behind the large-print header. The same text without
// the header on the next call is not flagged.
TEST(Koduj, BuyerLineIsMarked) {
  PdfCoder coder;
  PdfLine out;
  KODUJ(coder, kLarge + "Nabywca   : " + kSmall + "Firma", &out);
  EXPECT_TRUE(out.buyer);
  EXPECT_EQ(out.text, "Nabywca   : Firma");
  EXPECT_EQ(out.size, 16);
  KODUJ(coder, "Nabywca   : Firma", &out);
  EXPECT_FALSE(out.buyer);
}

// The text object starts at x 22 with font F2 at size 8, and parentheses and the backslash are
// escaped. The accent row is a second object 1.5 points to the right. It has the ogonek at column
// 4, under the "a" of "(\) a", and is padded with blanks to 200 characters.
TEST(PdfObjects, TextObjectsEscapeAndPlaceAccents) {
  PdfCoder coder;
  PdfLine line;
  KODUJ(coder, "(\\) \xA5", &line);
  std::string content;
  report::append_line_objects(line, 820, &content);
  const std::string ogonek = std::string(4, ' ') + "\xCE" + std::string(195, ' ');
  EXPECT_EQ(content,
            "\n  BT\n    /F2 8 Tf\n     22 820 Td\n (\\(\\\\\\) a) Tj\n  ET"
            "\n  BT\n    /F2 8 Tf\n     23.5 820 Td\n (" +
                ogonek + ") Tj\n  ET");
}

// Escapes are found beyond the first 16 bytes and among plain runs, not only at the start.
TEST(PdfObjects, EscapesInLongTexts) {
  PdfCoder coder;
  PdfLine line;
  KODUJ(coder, "0123456789abcdef(0123456789\\0123456789)", &line);
  std::string content;
  report::append_line_objects(line, 807, &content);
  EXPECT_EQ(
      content,
      "\n  BT\n    /F2 8 Tf\n     22 807 Td\n (0123456789abcdef\\(0123456789\\\\0123456789\\)) "
      "Tj\n  ET");
}

// Up to page 100, page n is object 100 + n and its content is 200 + n. From page 101 they
// alternate: page 101 is 302 with content 303, page 102 is 304, and page n's content is 303 + 2(n
// − 101).
TEST(PdfObjects, NumbersOfPagesBeyondTheHundredth) {
  EXPECT_EQ(report::pdf_page_object(1), 101);
  EXPECT_EQ(report::pdf_content_object(100), 300);
  EXPECT_EQ(report::pdf_page_object(101), 302);
  EXPECT_EQ(report::pdf_content_object(101), 303);
  EXPECT_EQ(report::pdf_page_object(102), 304);
  EXPECT_EQ(report::pdf_content_object(43000), 303 + 2 * 42899);
}

// The expected PDFs were built from the report fixtures by make_goldens.py, which
// follows the writer's rules step by step on its own.
struct Golden {
  const char* name;
  int pages;
  std::vector<std::string> texts;  // what pdftotext must find
};

// The byte comparison runs everywhere. The qpdf, pdftotext and pdfinfo checks are skipped on
// Windows.
TEST(PdfGolden, MatchesTheExpectedFilesByteForByte) {
  const std::vector<Golden> goldens = {
      {"lines61", 2, {"Linia 1\n", "Linia 60\n", "Linia 61\n"}},
      {"zazolc",
       1,
       {"Zazo\xC5\x82"
        "c"}},
      // A line wider than the page is cut at its edge.
      {"long_lines", 1, {std::string(150, 'A'), std::string(50, 'C'), "koniec"}},
      {"parens", 1, {"(nawias) i \\ ukosnik)", "((\\\\))"}},
      // Accents share their letters' lines: words with accented letters are looked for.
      {"buyer", 1, {"FAKTURA", "Nabywca", "Firma", "Zo\xC5\x82w", "Sp. z o.o.", "po nabywcy"}},
      {"print_sizes", 1, {"DUZY DRUK", "dalej duzy", "maly druk", "szeroki", "waski"}},
      {"overstrike", 1, {"ex ay cz \xC5\x81 \xC5\x82 \xC5\x81\xC5\x82", "cytat"}},
      {"utf8",
       1,
       {"Zazo\xC5\x82"
        "c",
        "gesla", "jazn", "\xC5\x81ODZ", "SCN", "Znak ?"}},
      {"empty", 1, {}},
  };
  testing_support::TempDir tmp;
  for (const Golden& g : goldens) {
    SCOPED_TRACE(g.name);
    const std::string pdf = pdf_of_file(fixture(std::string(g.name) + ".txt"));
    EXPECT_TRUE(pdf == read_file(fixture(std::string(g.name) + ".pdf")))
        << "differs from " << g.name << ".pdf";
#if defined(_WIN32)
    continue;  // the checks below use qpdf, pdftotext and pdfinfo, Linux programs
#endif
    const auto path = write_file(tmp.path() / (std::string(g.name) + ".pdf"), pdf);
    const std::string text = check_and_extract(path);
    for (const std::string& t : g.texts) EXPECT_NE(text.find(t), std::string::npos) << t;
    EXPECT_EQ(page_count(path), g.pages);
  }
}

TEST(PdfGolden, SecondPageOfSixtyOneLinesHoldsOneLineAndFiftyNineEmptyOnes) {
  const std::string pdf = read_file(fixture("lines61.pdf"));
  const size_t page2 = pdf.find("202 0 obj");
  ASSERT_NE(page2, std::string::npos);
  const std::string content = pdf.substr(page2, pdf.find("endstream", page2) - page2);
  size_t objects = 0, empty = 0;
  for (size_t at = 0; (at = content.find("BT", at)) != std::string::npos; at += 2) ++objects;
  for (size_t at = 0; (at = content.find(" () Tj", at)) != std::string::npos; at += 6) ++empty;
  EXPECT_EQ(objects, 60u);
  EXPECT_EQ(empty, 59u);
  EXPECT_NE(content.find("22 820 Td\n (Linia 61) Tj"), std::string::npos);
}

// 100, 101 and 102 pages: the object numbers change after the hundredth page; compared
// with the expected files make_goldens.py writes for them.
TEST(PdfGolden, HundredAndMorePages) {
  SKIP_ON_WINDOWS("checked with qpdf, pdftotext and python3, Linux programs");
  testing_support::TempDir tmp;
  const std::string script = (testing_support::fixtures_dir() / "pdf" / "make_goldens.py").string();
  // The script writes each pagesN.txt report and its expected PDF into the temporary folder.
  ASSERT_EQ(run_command("python3 '" + script + "' --big '" + tmp.path().string() + "'"), 0);
  for (const auto& [name, pages] :
       {std::pair{"pages100", 100}, std::pair{"pages101", 101}, std::pair{"pages102", 102}}) {
    SCOPED_TRACE(name);
    const std::string pdf = pdf_of_file(tmp.path() / (std::string(name) + ".txt"));
    EXPECT_TRUE(pdf == read_file(tmp.path() / (std::string(name) + ".pdf")));
    const auto path = write_file(tmp.path() / (std::string(name) + "_own.pdf"), pdf);
    const std::string text = check_and_extract(path);
    EXPECT_EQ(page_count(path), pages);
    const int last_line = pages == 100 ? 6000 : pages == 101 ? 6001 : 6061;
    EXPECT_NE(text.find("Linia " + std::to_string(last_line) + "\n"), std::string::npos);
  }
}

// A long merged document in UTF-8: 1 500 pages, checked whole by qpdf and by page count.
TEST(PdfGolden, LargeUtf8ReportGivesAValidPdf) {
  SKIP_ON_WINDOWS("checked with qpdf, pdftotext and python3, Linux programs");
  testing_support::TempDir tmp;
  std::string report = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
  // Stops at 9,000,000 bytes or after row 89,999. With the header line that is at most 90,000
  // lines, 60 to a page, so 1500 pages when the byte limit is not reached first.
  for (int i = 1; report.size() < 9'000'000 && i < 60 * 1500; ++i)
    report += "    <tns:NazwaNabywcy>Kontrahent " + std::to_string(i) +
              " Sp\xC3\xB3\xC5\x82ka \xC5\xBB\xC3\xB3\xC5\x82w (" + std::to_string(i % 7) +
              ")</tns:NazwaNabywcy>\r\n";
  const auto source = write_file(tmp.path() / "big.xml", report);
  const auto path = write_file(tmp.path() / "big.pdf", pdf_of_file(source));
  const std::string text = check_and_extract(path);
  EXPECT_EQ(page_count(path), 1500);
  EXPECT_NE(text.find("Kontrahent 89999 Sp"), std::string::npos);
}

TEST(PdfBadInput, OddReportsGiveValidPdfs) {
  SKIP_ON_WINDOWS("checked with qpdf, pdftotext and python3, Linux programs");
  // A fixed seed, so the random bytes are the same on every run.
  std::mt19937 rng(7);
  std::string binary(300'000, '\0');
  for (char& c : binary) c = static_cast<char>(rng());
  struct Case {
    const char* what;
    std::string report;
    int pages;
  };
  const std::vector<Case> cases = {
      {"binary bytes", binary, -1},
      {"NUL bytes", std::string(1000, '\0') + "\r\na\0b\r\n", 1},
      {"only ESC bytes", std::string(150, '\x1b') + "\r\n" + std::string(150, '\x1b'), 1},
      {"only BS bytes", std::string(150, '\b') + "\r\n" + std::string(3, '\b') + "\r\n", 1},
      {"no CR in 2 MB", std::string(2'000'000, 'x'), 10000 / 60 + 1},
      {"invalid UTF-8 after a valid start", "\xC5\x82\xC3\xB3\r\n\xC3\r\n", 1},
  };
  testing_support::TempDir tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto report = write_file(tmp.path() / "report.txt", c.report);
    const auto path = write_file(tmp.path() / "out.pdf", pdf_of_file(report));
    check_and_extract(path);
    if (c.pages > 0) {
      EXPECT_EQ(page_count(path), c.pages);
    }
  }
}

// What a reader draws: the accents of the Polish fixture's first line stand above the
// letters, where the same line without Polish letters leaves the paper white.
TEST(PdfRendering, AccentMarksAreDrawnAboveTheirLetters) {
  SKIP_ON_WINDOWS("checked with qpdf, pdftotext and python3, Linux programs");
  testing_support::TempDir tmp;
  const auto polish = write_file(tmp.path() / "polish.pdf", read_file(fixture("utf8.pdf")));
  PdfReportReader plain_reader;
  plain_reader.open_bytes("Zazolc gesla jazn\r\n", false);
  const auto plain = write_file(tmp.path() / "plain.pdf", pdf_of_reader(plain_reader));

  // At 720 dpi a point is 10 pixels. The line's baseline is 22 points below the page's
  // top; 8-point small letters reach about 3.5 points above it, the accents higher.
  // Dark pixels 3.8 to 5.6 points above the baseline, per letter column.
  const auto dark_above = [&](const std::filesystem::path& pdf) {
    const std::string base = (tmp.path() / pdf.stem()).string();
    // Renders a 1200 × 260 pixel grey crop of page 1, which is 120 × 26 points from the top-left
    // corner.
    EXPECT_EQ(run_command("pdftoppm -r 720 -f 1 -l 1 -gray -x 0 -y 0 -W 1200 -H 260 '" +
                          pdf.string() + "' '" + base + "'"),
              0);
    std::ifstream in(base + "-1.pgm", std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // Skips the single whitespace byte between the header and the pixel data.
    in.get();
    std::vector<unsigned char> px(static_cast<size_t>(w) * h);
    in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
    EXPECT_EQ(magic, "P5");
    // Each character is 467/1000 of 8 points wide. Columns of z, o, c, s, z, n in
    // "Zazolc gesla jazn": letters without ascenders or dots of their own.
    std::vector<int> dark;
    for (int col : {2, 3, 5, 9, 15, 16}) {
      // Each column is 3.736 points wide (467/1000 of 8) and starts 22 points from the left.
      // Column 2 spans pixels 294 to 332.
      const int x0 = static_cast<int>((22 + col * 3.736) * 10);
      const int x1 = static_cast<int>((22 + (col + 1) * 3.736) * 10);
      int n = 0;
      // Pixel rows 164 to 181 lie 18.2 to 16.4 points below the top. With the baseline 22 points
      // down, that is 3.8 to 5.6 points above it.
      for (int y = 164; y < 182 && y < h; ++y)
        for (int x = x0; x < x1 && x < w; ++x)
          if (px[static_cast<size_t>(y) * w + x] < 128) ++n;
      dark.push_back(n);
    }
    return dark;
  };
  // The line without Polish letters has no dark pixel in any of these areas, so dark pixels in the
  // Polish PDF can only come from accents.
  for (int n : dark_above(plain)) EXPECT_EQ(n, 0);
  for (int n : dark_above(polish)) EXPECT_GE(n, 5);
}

}  // namespace
