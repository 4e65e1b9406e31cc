// Raw output (PRNTYPEFILE) byte for byte, and the print copies (COPY_TXT).
#include <gtest/gtest.h>

#include "lib/report/print_keys.h"
#include "lib/report/typefile.h"
#include "platform/keys.h"
#include "platform/scripted_terminal.h"
#include "tests/support/test_runtime.h"

namespace {

namespace key = platform::key;
using report::kRawBlock;
using testing_support::read_file;
using testing_support::write_file;
using Rig = testing_support::TestRuntime;

// What PRNTYPEFILE sends for a file of `bytes`, captured through a printer file.
std::string raw_output(Rig& g, std::string_view bytes, int margin, long first = 0,
                       long last = 999999) {
  // The bytes go to report.txt in the rig's folder, and printer output is pointed at raw.prn so
  // that whatever PRNTYPEFILE sends can be read back; the printer file is closed before the read
  // so the capture is finished.
  write_file(g.file("report.txt"), bytes);
  EXPECT_TRUE(g.rt.out.set_printer_file("raw.prn"));
  EXPECT_TRUE(report::PRNTYPEFILE(g.rt, "report.txt", margin, first, last));
  EXPECT_TRUE(g.rt.out.close_printer_file());
  return read_file(g.file("raw.prn"));
}

// Every expected output opens with CR LF, even for an empty file, and the margin's spaces go in
// front of each line's bytes. A lone CR takes the next byte as its partner: in "ab\rcd\r\n" with
// margin 1 the 'c' stays with the first line, so the space lands between 'c' and 'd'. Bytes that
// end without CR are sent as they are, with no CR LF added.
TEST(RawOutput, LinesGetTheMarginAndKeepTheirBytes) {
  const std::string l1(kRawBlock - 1, 'a');  // its CR is the last byte of the first block
  // Three whole blocks and 17 bytes more, so the line crosses several block ends and stops inside
  // a block; a margin put in at a block end would show up here.
  const std::string huge(3 * kRawBlock + 17, 'h');
  struct Case {
    const char* what;
    std::string file;
    int margin;
    std::string expected;
  } cases[] = {
      {"plain", "a\r\nbc\r\n", 0, "\r\na\r\nbc\r\n"},
      {"margin", "a\r\nbc\r\n", 2, "\r\n  a\r\n  bc\r\n"},
      {"empty file", "", 3, "\r\n"},
      {"empty lines", "\r\n\r\n", 1, "\r\n \r\n \r\n"},
      {"the byte after a CR goes with its line", "ab\rcd\r\n", 1, "\r\n ab\rc d\r\n"},
      {"control sequences pass",
       "\x1b(s3B\x1b"
       "3 \x0c\r\n",
       1,
       "\r\n \x1b(s3B\x1b"
       "3 \x0c\r\n"},
      {"last line without CR is sent as it is", "a\r\nxyz", 1, "\r\n a\r\n xyz"},
      {"no CR at all", "xyz\nuvw", 2, "\r\n  xyz\nuvw"},
      {"file ending in CR", "a\r", 1, "\r\n a\r"},
      {"CR at the end of a block", l1 + "\r\nb\r\n", 3, "\r\n   " + l1 + "\r\n   b\r\n"},
      {"line longer than a block", huge + "\r\nb\r\n", 2, "\r\n  " + huge + "\r\n  b\r\n"},
      {"long last line without CR", "a\r\n" + huge, 1, "\r\n a\r\n " + huge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh rig for each case, so no file or output state carries over from one case to the
    // next.
    Rig g;
    EXPECT_EQ(raw_output(g, c.file, c.margin), c.expected);
    // Afterwards the printer is off and echo is back on, whatever the case sent.
    EXPECT_FALSE(g.rt.out.printer());
    EXPECT_TRUE(g.rt.out.echo());
  }
}

// Lines count from 1. A first of 0 starts at the first line, a last past the end stops at the
// file's end, and first 0 with last 0 sends only the opening CR LF.
TEST(RawOutput, FirstAndLastLineChooseTheLines) {
  const std::string file = "1\r\n2\r\n3\r\n4\r\n5\r\n";
  struct Case {
    long first, last;
    std::string expected;
  } cases[] = {
      {0, 999999, "\r\n1\r\n2\r\n3\r\n4\r\n5\r\n"},
      {2, 3, "\r\n2\r\n3\r\n"},
      {5, 9, "\r\n5\r\n"},
      {0, 0, "\r\n"},
  };
  for (const Case& c : cases) {
    // The pair is folded into one number for the trace: first 2 and last 3 show as 203.
    SCOPED_TRACE(c.first * 100 + c.last);
    Rig g;
    EXPECT_EQ(raw_output(g, file, 0, c.first, c.last), c.expected);
  }
}

TEST(RawOutput, AFileThatCannotBeOpenedAsksForRetry) {
  Rig g;
  ASSERT_TRUE(g.rt.out.set_printer_file("raw.prn"));
  // The alert is up; the file appears before Retry is chosen.
  g.term.at_next_wait([&](const platform::Screen& s) {
    EXPECT_NE(s.dump_utf8().find("Open Error: late.txt"), std::string::npos) << s.dump_utf8();
    write_file(g.file("late.txt"), "x\r\n");
  });
  // Enter answers the alert with Retry, so PRNTYPEFILE opens the file on its second try and
  // returns true.
  g.term.type(key::kEnter);
  EXPECT_TRUE(report::PRNTYPEFILE(g.rt, "late.txt", 0, 0, 999999));
  ASSERT_TRUE(g.rt.out.close_printer_file());
  EXPECT_EQ(read_file(g.file("raw.prn")), "\r\nx\r\n");

  // Cancel: nothing is sent.
  ASSERT_TRUE(g.rt.out.set_printer_file("raw2.prn"));
  // Right moves to the other choice and Enter picks it. Cancelling makes PRNTYPEFILE return false,
  // and raw2.prn stays empty, without even the opening CR LF.
  g.term.type(key::kRight);
  g.term.type(key::kEnter);
  EXPECT_FALSE(report::PRNTYPEFILE(g.rt, "missing.txt", 0, 0, 999999));
  ASSERT_TRUE(g.rt.out.close_printer_file());
  EXPECT_EQ(read_file(g.file("raw2.prn")), "");
  // Both alerts used up their keys, so none is left over for later reads.
  EXPECT_EQ(g.term.keys_left(), 0u);
}

// COPY_TXT writes this at the head of every copy that found its start line; the no-start case
// below lacks it.
const std::string kSeq =
    "\x1b"
    "3 \x1b!\x05";

// The start text is matched without regard to case, so "FAKTURA" finds "  Faktura 1". The copy
// runs through the first later line that matches the end text, and every copy closes with an extra
// CR LF. When no line matches the start, only that CR LF is written.
TEST(PrintCopies, RangeAndBlankLineCopies) {
  const std::string report = "HEADER\r\n  Faktura 1\r\nx\r\n koniec\r\nafter\r\n";
  struct Case {
    const char* what;
    std::string start, end;
    std::string expected;
  } cases[] = {
      {"start to end", "FAKTURA", "KON", kSeq + "  Faktura 1\r\nx\r\n koniec\r\n\r\n"},
      {"empty end prints to the end", "  faktura", "",
       kSeq + "  Faktura 1\r\nx\r\n koniec\r\nafter\r\n\r\n"},
      {"the start line is not tested against the end", "HEAD", "HEAD",
       kSeq + "HEADER\r\n  Faktura 1\r\nx\r\n koniec\r\nafter\r\n\r\n"},
      {"empty start is the first line", "", "X", kSeq + "HEADER\r\n  Faktura 1\r\nx\r\n\r\n"},
      {"no start line", "NOTHING", "", "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig g;
    write_file(g.file("r.xml"), report);
    EXPECT_TRUE(report::COPY_TXT(g.rt, "r.xml", "r.xm", c.start, c.end));
    EXPECT_EQ(read_file(g.file("r.xm")), c.expected);
    EXPECT_TRUE(g.rt.out.echo());
    EXPECT_FALSE(g.rt.out.printer());
  }

  Rig g;
  write_file(g.file("r.xml"), "a\r\nb\r\n");
  // A number in place of start and end text puts that many empty lines before the whole file: 3
  // gives three CR LFs, 0 gives none.
  EXPECT_TRUE(report::COPY_TXT(g.rt, "r.xml", "r.xm", 3));
  EXPECT_EQ(read_file(g.file("r.xm")), kSeq + "\r\n\r\n\r\na\r\nb\r\n\r\n");
  EXPECT_TRUE(report::COPY_TXT(g.rt, "r.xml", "r.xm", 0));
  EXPECT_EQ(read_file(g.file("r.xm")), kSeq + "a\r\nb\r\n\r\n");
}

TEST(PrintCopies, LongLinesAndALastLineWithoutLineEndAreCopiedWhole) {
  Rig g;
  const std::string longline(5000, 'L');
  // A lone CR or a lone LF inside a line does not split it. The last line, "tail", gets its own CR
  // LF before the closing one.
  write_file(g.file("r.xml"), "a\r\n" + longline + "\r\nlone\rcr\nlf\r\ntail");
  EXPECT_TRUE(report::COPY_TXT(g.rt, "r.xml", "r.xm", 0));
  EXPECT_EQ(read_file(g.file("r.xm")),
            kSeq + "a\r\n" + longline + "\r\nlone\rcr\nlf\r\ntail\r\n\r\n");
  // No CR LF at all: one line.
  write_file(g.file("r.xml"), "no line end");
  EXPECT_TRUE(report::COPY_TXT(g.rt, "r.xml", "r.xm", "NO", ""));
  EXPECT_EQ(read_file(g.file("r.xm")), kSeq + "no line end\r\n\r\n");
}

TEST(PrintCopies, AMissingSourceGivesAnEmptyCopyAndABadTargetNothing) {
  Rig g;
  write_file(g.file("r.xm"), "old");
  EXPECT_FALSE(report::COPY_TXT(g.rt, "missing.xml", "r.xm", 2));
  // A missing source still truncates the target: "old" is gone even though the call fails.
  EXPECT_EQ(read_file(g.file("r.xm")), "");
  write_file(g.file("r.xml"), "a\r\n");
  EXPECT_FALSE(report::COPY_TXT(g.rt, "r.xml", "no-folder\\r.xm", 2));
  EXPECT_FALSE(report::COPY_TXT(g.rt, "r.xml", "R.XML", 2));  // the same file is never truncated
  EXPECT_EQ(read_file(g.file("r.xml")), "a\r\n");
  // The copy's name is the source name with its last character dropped.
  EXPECT_EQ(report::print_copy_name("ROB\\JPK_01.XML"), "ROB\\JPK_01.XM");
}

}  // namespace

namespace {

TEST(RawOutput, AWholeReportIsPrintedWhateverItsLength) {
  // More lines than the 999999 a line range can name: all of them are printed.
  testing_support::TempDir dir;
  platform::FixedClock clock({2026, 12, 9, 10, 0, 0, 0});
  platform::ScriptedTerminal term(clock);
  // Not "lpt1.prn": Windows takes that name for the port itself, whatever the extension.
  const auto port = dir.path() / "port1.prn";
  // SPAJAK_LPT1 in the runtime's environment sends LPT1 output to the port file, which
  // FILETOPRINTER then writes.
  platform::Runtime rt(dir.path(), term, clock, {{"SPAJAK_LPT1", port.string()}});
  std::string report;
  // 1000003 lines of "x" plus "last" go past 999999, so a line range alone could not cover them.
  for (int i = 0; i < 1000003; ++i) report += "x\r\n";
  report += "last\r\n";
  write_file(dir.path() / "r.txt", report);
  EXPECT_TRUE(report::FILETOPRINTER(rt, "r.txt"));
  EXPECT_EQ(read_file(port), "\r\n" + report);
  // A range: lines 2 to 4.
  EXPECT_TRUE(report::FILETOPRINTER(rt, "r.txt", "2", "4"));
  EXPECT_EQ(read_file(port), "\r\nx\r\nx\r\nx\r\n");
  EXPECT_FALSE(report::FILETOPRINTER(rt, "r.txt", "4", "4"));
}

}  // namespace

namespace {

#if !defined(_WIN32)  // /dev/full, a device that refuses every write, is Linux's
TEST(RawOutput, APrinterThatFailsWhileWritingIsToldAndNothingClaimsSuccess) {
  testing_support::TempDir dir;
  platform::FixedClock clock({2026, 12, 9, 10, 0, 0, 0});
  platform::ScriptedTerminal term(clock);
  platform::Runtime rt(dir.path(), term, clock, {{"SPAJAK_LPT1", "/dev/full"}});
  // A 1 MiB line, so the writes reach the device and fail there.
  write_file(dir.path() / "r.txt", std::string(1 << 20, 'x') + "\r\n");
  std::string shown;
  // Row 17, from column 30, 43 characters: the alert is read there while it waits for Enter.
  term.at_next_wait([&](const platform::Screen& s) { shown = s.text(17, 30, 43); });
  term.type(key::kEnter);
  EXPECT_FALSE(report::FILETOPRINTER(rt, "r.txt"));
  EXPECT_NE(shown.find("Blad wydruku: LPT1"), std::string::npos) << shown;
  // A failed print leaves the output as a successful call would: printer off, echo on, no printer
  // file.
  EXPECT_FALSE(rt.out.printer());
  EXPECT_TRUE(rt.out.echo());
  EXPECT_FALSE(rt.out.has_printer_file());
}
#endif

}  // namespace
