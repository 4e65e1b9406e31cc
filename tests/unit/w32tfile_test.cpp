// The page printer W32TYPEFILE against the recording page device: lines and pages, fonts
// from PCL escape sequences, images, Polish letter triples, blocks and their cut, the
// alerts, and reports that are cut short or malformed.
#include "lib/report/w32tfile.h"

#include <gtest/gtest.h>

#include "lib/report/page_parser.h"
#include "platform/keys.h"
#include "platform/recording_page_device.h"
#include "tests/support/test_runtime.h"

namespace {

namespace key = platform::key;
using platform::PageLog;
using platform::PageMetrics;
using platform::RecordingPageDevice;
using testing_support::write_file;
using Rig = testing_support::TestRuntime;

// The default font that every page opens with. A case expects it again wherever a sequence
// switches an attribute back off.
const std::string kFont = "font Courier New 12pt 10cpi w0";

// Prints `report` (saved as R.TXT) on a recording device; the log of every call.
PageLog print(Rig& g, std::string_view report, int margin = 0, long last_line = 999999,
              PageMetrics metrics = RecordingPageDevice::default_metrics()) {
  // The file is written in lower case, but the printer is asked for R.TXT, so every test here
  // relies on the upper-case name finding it.
  write_file(g.file("r.txt"), report);
  PageLog log;
  // The factory receives the page setup. Every device it makes appends to the same `log`, so the
  // log holds all calls of the run in order, and it is returned whole.
  report::W32TYPEFILE(
      g.rt, "R.TXT",
      [&](const platform::PageSetup&, std::string*) {
        return std::make_unique<RecordingPageDevice>(&log, metrics);
      },
      margin, 0, last_line);
  return log;
}

// The calls between the start of the first page (page, default font, pen) and the end
// of the last page, without the document's own calls.
std::vector<std::string> body(const PageLog& log) {
  // The log is copied so that the fixed head and tail can be cut off without touching the caller's
  // log.
  std::vector<std::string> calls = log.calls;
  const std::vector<std::string> head = {"doc Win32Prn(Doc name in Printer Properties)", "page",
                                         kFont, "pen 1 000000"};
  // A complete run has the four head calls plus endpage and enddoc.
  EXPECT_GE(calls.size(), head.size() + 2);
  // On a shorter log the whole log is returned. The caller's comparison then fails showing every
  // call, instead of slicing past the end.
  if (calls.size() < head.size() + 2) return calls;
  // The first four calls are fixed: the document, the first page, the default font and a pen of
  // width 1 in black.
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4), head);
  EXPECT_EQ(calls[calls.size() - 2], "endpage");
  EXPECT_EQ(calls.back(), "enddoc");
  // For "Ab\r\nC" the result starts at "text 100,100 Ab", with the head and the final endpage and
  // enddoc removed.
  return std::vector<std::string>(calls.begin() + 4, calls.end() - 2);
}

// One report and the calls expected between the head and the tail. `margin` and `last_line`
// default to the same values that `print` uses.
struct Case {
  const char* name;
  std::string report;
  std::vector<std::string> want;
  int margin = 0;
  // With `last_line` 2, only the first two lines of a three-line report are drawn.
  long last_line = 999999;
};

// In every case a line starts at x 100 and lines are 100 units apart. Each character already drawn
// moves the next text call 60 to the right, so after "A" a new font segment starts at 160.
TEST(PagePrinter, TableOfReports) {
  // The font that ESC (s3B gives. ESC (s0B returns to `kFont`.
  const std::string bold = "font Courier New 12pt 10cpi w600";
  // The font while ESC &d1D is in force. ESC &d@ or ESC &d with a value other than 1 ends it.
  const std::string under = "font Courier New 12pt 10cpi w0 underline";
  const std::vector<Case> cases = {
      {"plain lines, CR LF and a lone CR",
       "Ab\r\nC\rD",
       {"text 100,100 Ab", "text 100,200 C", "text 100,300 D"}},
      {"weight 600 and back",
       "A\x1b(s3BB\x1b(s0BC\r\n",
       {"text 100,100 A", bold, "text 160,100 B", kFont, "text 220,100 C"}},
      {"italic on and off",
       "\x1b(s1SI\x1b(s0Sn",
       {"font Courier New 12pt 10cpi w0 italic", "text 100,100 I", kFont, "text 160,100 n"}},
      {"underline goes on across a page break and ends with @",
       "\x1b&d1DU\x0cVW\x1b&d@X\r\n",
       {under, "text 100,100 U", "endpage", "page", under, "text 100,100 VW", kFont,
        "text 220,100 X"}},
      {"underline off with D and a value other than 1",
       "\x1b&d1Da\x1b&d0Db",
       {under, "text 100,100 a", kFont, "text 160,100 b"}},
      {"bold and italic kept after a form feed",
       "\x1b(s3B\x1b(s1Sa\x0c"
       "b0123456789",
       {bold, "font Courier New 12pt 10cpi w600 italic", "text 100,100 a", "endpage", "page",
        "font Courier New 12pt 10cpi w600 italic", "text 100,100 b0123456789"}},
      {"20 characters per inch",
       "\x1b(s20HAB"
       "C",
       {"font Courier New 12pt 20cpi w0", "text 100,100 ABC"}},
      {"20 cpi narrows the next segment",
       "\x1b(s20HAB\x1b(s0BC",
       {"font Courier New 12pt 20cpi w0", "text 100,100 AB", "font Courier New 12pt 20cpi w0",
        "text 160,100 C"}},
      {"14 point", "\x1b(s14VX", {"font Courier New 14pt 10cpi w0", "text 100,100 X"}},
      {"orientation is taken in and changes nothing drawn",
       "\x1b&l1OX\x1b&l0OY",
       {"text 100,100 X", "text 160,100 Y"}},
      {"accepted sequences with no effect",
       "\x1b(10U\x1b(s0P\x1b(s4099T\x1b(s2Q\x1b&k2Sa\x1b&k9Gb",
       {"text 100,100 a", "text 160,100 b"}},
      {"z and Z triples and the other letters",
       "z\b.Z\b-z\b,Z\b.a\b,A\b,c\b'C\b'e\b,E\b,l\b/L\b/n\b'N\b'o\b'O\b's\b'S\b'",
       {"text 100,100 \xBE", "text 160,100 \xBD", "text 220,100 \xAB", "text 280,100 \x8D",
        "text 340,100 \xA5", "text 400,100 \xA4", "text 460,100 \x86", "text 520,100 \x8F",
        "text 580,100 \xA9", "text 640,100 \xA8", "text 700,100 \x88", "text 760,100 \x9D",
        "text 820,100 \xE4", "text 880,100 \xE3", "text 940,100 \xA2", "text 1000,100 \xE0",
        "text 1060,100 \x98", "text 1120,100 \x97"}},
      {"a triple after text, and a letter with no Polish form",
       "Kas\b,x\bqy",
       {"text 100,100 Ka", "text 220,100 \x98", "text 280,100 xq", "text 400,100 y"}},
      {"form feed among the last 7 bytes starts no page",
       "A\x0c\r\n",
       {"text 100,100 A", "text 160,100   "}},
      {"form feed with more than 7 bytes after it",
       "A\x0c"
       "B1234567",
       {"text 100,100 A", "endpage", "page", kFont, "text 100,100 B1234567"}},
      {"the byte after a form feed is text, an ESC too",
       "A\x0c\x1b(s3B1234567",
       {"text 100,100 A", "endpage", "page", kFont, "text 100,100  (s3B1234567"}},
      {"an unrecognised sequence is printed once",
       "A\x1b(s5XB\r\nC",
       {"text 100,100 A", "text 160,100  (s5XB", "text 100,200 C"}},
      {"unrecognised commands and terminators",
       "\x1b&l1Xa\x1b(5Vb\x1b*c",
       {"text 100,100  &l1Xa", "text 460,100  (5Vb", "text 760,100  *c"}},
      {"Epson line spacing and condensed print as text",
       "\x1b"
       "3 \x1b!\x05Line\r\n",
       {"text 100,100  3 ", "text 280,100  ! Line"}},
      {"margin 5 is 60 device units", "A\r\nB", {"text 160,100 A", "text 160,200 B"}, 5},
      {"the last line stops printing",
       "L1\r\nL2\r\nL3\r\n",
       {"text 100,100 L1", "text 100,200 L2"},
       0,
       2},
      {"control bytes print as blanks",
       "a\tb\x01"
       "c\nd",
       {"text 100,100 a b c d"}},
      {"image line with a missing file draws nothing and breaks no line",
       "A\r\n\x1bI;nofile.bmp;10;20;30;40\r\nB",
       {"text 100,100 A", "text 100,200 B"}},
      {"ESC as the last byte", "abc\x1b", {"text 100,100 abc", "text 280,100  "}},
      {"BS as the last byte keeps the letter", "abc\b", {"text 100,100 ab", "text 220,100 c"}},
      {"BS at the start of a line prints the accent alone",
       "a\r\n\b,b",
       {"text 100,100 a", "text 100,200 ,", "text 160,200 b"}},
      {"an ESC with digits running to the end",
       "x\x1b(s123",
       {"text 100,100 x", "text 160,100  (s123"}},
  };
  // Each case gets a fresh runtime, so a report file from one case cannot leak into the next.
  for (const Case& c : cases) {
    Rig g;
    // `c.last_line` stops printing once that line has been drawn. The margin is in characters: 5
    // moves x from 100 to 160, which is 12 units per character.
    const PageLog log = print(g, c.report, c.margin, c.last_line);
    // The case name is streamed after the comparison, so a failure says which report broke.
    EXPECT_EQ(body(log), c.want) << c.name;
  }
}

TEST(PagePrinter, LinesFillAPageAndTheNextStartsAtTheTop) {
  Rig g;
  std::string report;
  // Line n is drawn at y 100 * n, so the 67th sits at 6700 and the 68th must open a new page.
  for (int i = 1; i <= 68; ++i) report += "L" + std::to_string(i) + "\r\n";
  const std::vector<std::string> calls = body(print(g, report));
  // Line 67 is at 6700: below it 6816 - 6800 = 16 units are left, less than a line.
  const auto at = [&](const std::string& s) {
    // The lambda searches the whole body, not a position in it.
    return std::find(calls.begin(), calls.end(), s) != calls.end();
  };
  EXPECT_TRUE(at("text 100,6700 L67"));
  // The first "page" in the body is the second page of the document, because the head already took
  // the first.
  const auto page = std::find(calls.begin(), calls.end(), "page");
  ASSERT_NE(page, calls.end());
  EXPECT_EQ(*(page - 1), "endpage");
  EXPECT_EQ(*(page - 2), "text 100,6700 L67");
  // A new page sets the default font again before any text is drawn.
  EXPECT_EQ(*(page + 1), kFont);
  EXPECT_EQ(*(page + 2), "text 100,100 L68");

  // Exactly 67 lines: one page, no empty one after it.
  report.resize(report.find("L68"));
  const PageLog one = print(g, report);
  EXPECT_EQ(one.only({"page"}).size(), 1u);
  EXPECT_EQ(one.only({"endpage"}).size(), 1u);
}

TEST(PagePrinter, ShallowTopOffsetGetsOneCharacterHeightMore) {
  Rig g;
  PageMetrics m = RecordingPageDevice::default_metrics();
  m.offset_x = 50;
  m.offset_y = 40;
  m.dpi_x = 300;
  m.dpi_y = 300;
  // Top margin 40 + 12 * 300 / 72 = 90; line height 50; left 50 + 12 * 2.
  EXPECT_EQ(body(print(g, "A\r\nB", 2, 999999, m)),
            (std::vector<std::string>{"text 74,90 A", "text 74,140 B"}));

  PageLog log;
  RecordingPageDevice device(&log, m);
  report::PageParser p(device, 0, 10, {});
  EXPECT_EQ(p.top_margin(), 90);
  // The bottom limit is the page height in these metrics, 7016, less 180.
  EXPECT_EQ(p.bottom_limit(), 7016 - 180);
  EXPECT_EQ(p.line_height(), 50);
}

TEST(PagePrinter, OrientationIsKeptForAPrinterCreatedLater) {
  PageLog log;
  RecordingPageDevice device(&log);
  // No printer is created here. The test only reads the orientation that the parser has recorded.
  report::PageParser p(device, 0, 999999, {});
  p.begin();
  // Only the sequence is parsed, with no text, so nothing but the stored orientation changes.
  p.parse_block("\x1b&l1O");
  EXPECT_EQ(p.orientation(), platform::Orientation::kLandscape);
  p.parse_block("\x1b&l0O");
  EXPECT_EQ(p.orientation(), platform::Orientation::kPortrait);
}

TEST(PagePrinter, ImageLines) {
  Rig g;
  // The file holds just "BM"; the recording device only names the file it is given.
  write_file(g.file("logo.bmp"), "BM");
  // The log names the file by its full path, so LOGO.BMP in a report must resolve to this
  // lower-case file.
  const std::string bitmap = "bitmap " + g.file("logo.bmp").string();
  // The runtime is shared by all the cases, which is harmless because each case writes only its
  // report.
  const std::vector<Case> cases = {
      {"drawn stretched, no line break, LF taken in",
       "A\r\n\x1bI;LOGO.BMP;10;20;30;40\r\nB",
       {"text 100,100 A", bitmap + " 10,20 30x40", "text 100,200 B"}},
      {"blanks around the name and numbers",
       "\x1bI; logo.bmp ; 1; 2;3;4;extra\rB",
       {bitmap + " 1,2 3x4", "text 100,100 B"}},
      {"fewer than four numbers", "\x1bI;logo.bmp;1;2;3\r\nB", {"text 100,100 B"}},
      {"an empty name", "\x1bI;;1;2;3;4\r\nB", {"text 100,100 B"}},
      {"no size", "\x1bI;logo.bmp;1;2;0;4\r\nB", {"text 100,100 B"}},
      {"a truncated image line at the end of the file",
       "B\x1bI;logo.bmp;1;2;3",
       {"text 100,100 B"}},
      {"an image line with no CR to end it",
       "B\x1bI;logo.bmp;1;2;3;4",
       {"text 100,100 B", bitmap + " 1,2 3x4"}},
  };
  // No fresh runtime is made in this loop, so logo.bmp stays in place for every case.
  for (const Case& c : cases) {
    const PageLog log = print(g, c.report);
    EXPECT_EQ(body(log), c.want) << c.name;
  }
}

TEST(PagePrinter, AnUnreadableBitmapIsSkippedSilently) {
  Rig g;
  // The file is written as well, so only the device's unreadable flag makes the bitmap fail.
  write_file(g.file("logo.bmp"), "not a bitmap");
  write_file(g.file("r.txt"), "\x1bI;logo.bmp;1;2;3;4\r\nA");
  PageLog log;
  report::W32TYPEFILE(
      g.rt, "R.TXT",
      [&](const platform::PageSetup&, std::string*) {
        auto d = std::make_unique<RecordingPageDevice>(&log);
        // The device refuses the bitmap. The body below shows that no bitmap call and no other
        // text appear, only the line after the image line.
        d->bitmaps_unreadable = true;
        return d;
      },
      0, 0, 999999);
  EXPECT_EQ(body(log), std::vector<std::string>{"text 100,100 A"});
}

// Lines of 100 bytes (98 letters, CR LF), then `fill` bytes of "y": the next byte is at
// index 19900 + fill of the first block.
std::string lines_then(int fill) {
  // 199 lines of 98 letters plus CR LF take 19 900 bytes. The `fill` bytes of "y" then push the
  // next byte to index 19 900 + fill.
  std::string s;
  for (int i = 0; i < 199; ++i) s += std::string(98, 'x') + "\r\n";
  return s + std::string(static_cast<size_t>(fill), 'y');
}

TEST(PagePrinter, SequencesAtTheCutOfABlock) {
  // Fill 87 to 100 places the ESC at indices 19 987 to 20 000. The sequence therefore starts
  // before, across or after the end of the first block.
  for (int fill : {87, 88, 89, 90, 95, 99, 100}) {
    Rig g;
    // The sequence is bold on, "Z", then bold off. Each half must be recognised whole, wherever
    // the cut falls.
    const PageLog log = print(g, lines_then(fill) + "\x1b(s3BZ\x1b(s0B\r\n\r\nend\r\n");
    const std::vector<std::string> texts = log.only({"text"});
    for (const std::string& t : texts)
      EXPECT_EQ(t.find("(s"), std::string::npos) << "fill " << fill << ": " << t;
    const std::vector<std::string> fonts = log.only({"font"});
    // Exactly one bold font call: the bold is neither lost nor applied twice.
    EXPECT_EQ(std::count(fonts.begin(), fonts.end(), "font Courier New 12pt 10cpi w600"), 1)
        << fill;
    ASSERT_GE(texts.size(), 2u);
    // The last text is "end", after a blank line, so the rest of the report was still read after
    // the cut.
    EXPECT_NE(texts.back().find(" end"), std::string::npos) << fill;
  }
}

TEST(PagePrinter, CrLfAtTheCutStaysOneLineEnd) {
  // A CR at index 19988 with its LF at 19989: one line end, no blank line.
  for (int fill : {87, 88, 89}) {
    Rig g;
    const std::string report = lines_then(fill) + "\r\nnext\r\n";
    const PageLog log = print(g, report);
    const std::vector<std::string> texts = log.only({"text"});
    ASSERT_FALSE(texts.empty());
    // 67 lines on a page: "next", the 201st line, is the last of the third page, and
    // with nothing after it no fourth page starts.
    EXPECT_EQ(texts.back(), "text 100,6700 next") << fill;
    // 201 lines at 67 a page fill exactly three pages.
    EXPECT_EQ(log.only({"page"}).size(), 3u) << fill;
    EXPECT_EQ(log.only({"endpage"}).size(), 3u) << fill;
  }
}

TEST(PagePrinter, TriplesAtTheCutAndALongReportWithoutCr) {
  Rig g;
  // A backspace at the cut: the triple is read whole in the next block.
  for (int fill : {88, 89, 90}) {
    const PageLog log = print(g, lines_then(fill) + "z\b.");
    const std::vector<std::string> texts = log.only({"text"});
    ASSERT_FALSE(texts.empty());
    // The triple turns into one byte that is drawn as its own text call, so the call ends with the
    // separator blank and that byte.
    EXPECT_EQ(texts.back().substr(texts.back().size() - 2), " \xBE") << fill;
  }
  // 1 MB without a line end: drawn in pieces of one block, all on the first line.
  const std::string big(1 << 20, 'q');
  const PageLog log = print(g, big);
  size_t drawn = 0;
  // `find(' ', 5)` skips "text " and finds the blank after the coordinates, so every byte after it
  // is counted as drawn text.
  for (const std::string& t : log.only({"text"})) drawn += t.size() - t.find(' ', 5) - 1;
  // The total equals the report size, so no byte is dropped or repeated at the 1 MB of block cuts.
  EXPECT_EQ(drawn, big.size());
  EXPECT_EQ(log.only({"page"}).size(), 1u);
}

TEST(PagePrinter, AnEmptyReportIsAbandoned) {
  Rig g;
  const PageLog log = print(g, "");
  // With nothing to draw, the run ends with "abandon" instead of ending the page and the document.
  EXPECT_EQ(log.calls.back(), "abandon");
  EXPECT_TRUE(log.only({"enddoc"}).empty());
  // Line ends alone draw nothing either.
  EXPECT_EQ(print(g, "\r\n\r\n\r\n").calls.back(), "abandon");
}

TEST(PagePrinter, UnknownSequenceKeepsItsControlBytes) {
  // The bytes of an unknown sequence are scanned again: a CR inside it still ends the line.
  Rig g;
  EXPECT_EQ(body(print(g, "\x1b(s\r\nA")),
            (std::vector<std::string>{"text 100,100  (s", "text 100,200 A"}));
}

TEST(PagePrinter, Utf8ReportsPrintInCodePage852) {
  Rig g;
  // Byte order mark dropped, Polish letters as code page 852 bytes.
  EXPECT_EQ(
      body(print(g, "\xEF\xBB\xBFZa\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\r\ng\xC4\x99\xC5\x9Bl\r\n")),
      (std::vector<std::string>{"text 100,100 Za\xBE\xA2\x88\x86", "text 100,200 g\xA9\x98l"}));
  // Not valid UTF-8: the bytes as they stand.
  EXPECT_EQ(body(print(g, "Za\xBE\xA2\r\n")), std::vector<std::string>{"text 100,100 Za\xBE\xA2"});
}

TEST(PagePrinter, Utf8ReportWithoutLineEndsIsConvertedInPieces) {
  Rig g;
  std::string line;
  // Each letter is two bytes, so the 100 000 letters take 200 000 bytes and no line end ever gives
  // the conversion a place to split.
  for (int i = 0; i < 100000; ++i) line += "\xC4\x85";  // 100 000 x "ą", 200 000 bytes
  const PageLog log = print(g, line);
  std::string drawn;
  // The text calls are joined in order. The joined result must be exactly one converted byte per
  // letter, with none split at a piece boundary.
  for (const std::string& t : log.only({"text"})) drawn += t.substr(t.find(' ', 5) + 1);
  EXPECT_EQ(drawn, std::string(100000, '\xA5'));
}

TEST(PagePrinter, Utf8LinesAcrossTheConversionChunks) {
  // 10 000 lines of 14 bytes: the conversion reads 64 KB at a time, so lines and their
  // two-byte letters fall across its chunks.
  Rig g;
  std::string report;
  for (int i = 0; i < 10000; ++i)
    report += "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 " + std::to_string(i % 10) + "\r\n";
  const PageLog log = print(g, report);
  const std::vector<std::string> texts = log.only({"text"});
  // One text call per line: a chunk boundary never splits a line into two calls.
  ASSERT_EQ(texts.size(), 10000u);
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string want = "za\xBE\xA2\x88\x86 " + std::to_string(i % 10);
    ASSERT_EQ(texts[i].substr(texts[i].find(' ', 5) + 1), want) << i;
  }
}

TEST(PagePrinter, OpenErrorRetriesUntilCancelled) {
  Rig g;
  int creations = 0;
  // The factory counts its calls. It must never run, because the report file is missing.
  auto factory = [&](const platform::PageSetup&, std::string*) {
    ++creations;
    return std::unique_ptr<platform::PageDevice>();
  };
  // The hook checks the screen at the next wait for a key, which is while the Open Error alert is
  // up.
  g.term.at_next_wait([](const platform::Screen& s) {
    EXPECT_NE(s.dump_utf8().find("Open Error: MISSING.TXT"), std::string::npos);
    EXPECT_NE(s.dump_utf8().find("Retry"), std::string::npos);
    EXPECT_NE(s.dump_utf8().find("Cancel"), std::string::npos);
  });
  // The keys are queued before the call. Enter chooses Retry and the file is still absent, so the
  // alert comes back.
  g.term.type(key::kEnter);  // Retry: still missing
  g.term.type(key::kEsc);    // gives up
  report::W32TYPEFILE(g.rt, "MISSING.TXT", factory, 0, 0, 999999);
  EXPECT_EQ(creations, 0);
  // Both keys were used, so the alert waited twice: once before the retry and once after it.
  EXPECT_EQ(g.term.keys_left(), 0u);

  // Cancel with its button.
  g.term.type(key::kRight);
  g.term.type(key::kEnter);
  report::W32TYPEFILE(g.rt, "MISSING.TXT", factory, 0, 0, 999999);
  EXPECT_EQ(creations, 0);
}

TEST(PagePrinter, RetryAfterTheFileAppears) {
  Rig g;
  PageLog log;
  g.term.at_next_wait(
      [&](const platform::Screen&) { write_file(g.file("late.txt"), "Hello\r\n"); });
  g.term.type(key::kEnter);
  report::W32TYPEFILE(
      g.rt, "LATE.TXT",
      [&](const platform::PageSetup&, std::string*) {
        return std::make_unique<RecordingPageDevice>(&log);
      },
      0, 0, 999999);
  EXPECT_EQ(body(log), std::vector<std::string>{"text 100,100 Hello"});
}

TEST(PagePrinter, PrinterAndDocumentFailuresAreAlerts) {
  struct Failure {
    const char* message;
    bool create_fails, start_fails, end_fails;
  };
  for (const Failure& f : std::vector<Failure>{{"Cannot Create Printer", true, false, false},
                                               {"StartDoc() failed", false, true, false},
                                               {"EndDoc() failed", false, false, true}}) {
    Rig g;
    write_file(g.file("r.txt"), "Hello\r\n");
    PageLog log;
    bool shown = false;
    g.term.at_next_wait([&](const platform::Screen& s) {
      shown = s.dump_utf8().find(f.message) != std::string::npos;
    });
    g.term.type(key::kEnter);
    report::W32TYPEFILE(
        g.rt, "R.TXT",
        [&](const platform::PageSetup& setup, std::string*) {
          // The setup is checked for each failure: A4, portrait, one copy.
          EXPECT_EQ(setup.paper, platform::PaperSize::kA4);
          EXPECT_EQ(setup.orientation, platform::Orientation::kPortrait);
          EXPECT_EQ(setup.copies, 1);
          std::unique_ptr<RecordingPageDevice> d;
          // An empty pointer is how the factory reports that no printer could be created.
          if (f.create_fails) return d;
          d = std::make_unique<RecordingPageDevice>(&log);
          // The device fails on starting or ending the document when told to.
          d->fail_start = f.start_fails;
          d->fail_end = f.end_fails;
          return d;
        },
        0, 0, 999999);
    EXPECT_TRUE(shown) << f.message;
    // The queued Enter dismisses the alert, which shows that one was waiting.
    EXPECT_EQ(g.term.keys_left(), 0u) << f.message;
    if (f.start_fails) {
      // When the start of the document fails, the log holds only the document call, and no page is
      // started.
      EXPECT_EQ(log.calls,
                std::vector<std::string>{"doc " + std::string(report::kPageDocumentName)});
    }
  }
}

TEST(PagePrinter, NoPrinterOnThisMachineIsCannotCreatePrinter) {
  // A printer name that does not exist: the real device factory refuses it.
  Rig g;
  write_file(g.file("r.txt"), "Hello\r\n");
  bool shown = false;
  g.term.at_next_wait([&](const platform::Screen& s) {
    shown = s.dump_utf8().find("Cannot Create Printer") != std::string::npos;
  });
  g.term.type(key::kEnter);
  // The overload that takes a printer name builds the real device. Asking for an unknown printer
  // raises the same alert as a factory that returns no device.
  report::W32TYPEFILE(g.rt, "R.TXT", "no-such-printer-here", 0, 0, 999999);
  EXPECT_TRUE(shown);
}

}  // namespace
