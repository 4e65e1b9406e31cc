// STR2, USUN_SPACJE, FILE_X, FREADLINE and the message window.
#include <gtest/gtest.h>

#include "lib/tables/_fun1.h"
#include "lib/tables/_fun3.h"
#include "lib/tables/_readl.h"
#include "platform/keys.h"
#include "tests/support/test_runtime.h"

using namespace tables;
using testing_support::TestRuntime;
using testing_support::write_file;

TEST(Str2, TwoDigitsForFileNames) {
  struct Case {
    double n;
    const char* want;
  } cases[] = {{1, "01"}, {9, "09"},   {10, "10"},  {59, "59"}, {99, "99"},
               {0, "00"}, {100, "00"}, {1e9, "00"}, {7.4, "07"}};
  for (const auto& c : cases) EXPECT_EQ(STR2(c.n), c.want) << c.n;
}

TEST(UsunSpacje, RemovesBlanksOnly) {
  EXPECT_EQ(USUN_SPACJE(" a b\tc "), "ab\tc");
}

// Blanks are removed from the name and the case of letters does not matter. That is how " KOP
// IA.TXT " finds KOPIA.TXT and "AAA.111" finds aaa.111.
TEST(FileX, FindsAFileDespiteBlanksAndCase) {
  TestRuntime t;
  write_file(t.file("KOPIA.TXT"), "");
  write_file(t.file("aaa.111"), "");
  EXPECT_TRUE(FILE_X(t.rt, " KOP IA.TXT "));
  EXPECT_TRUE(FILE_X(t.rt, "AAA.111"));
  EXPECT_FALSE(FILE_X(t.rt, "PDF.TXT"));
}

namespace {

// Every line FREADLINE gives for a file, read while the position differs from the size.
std::vector<std::string> read_all(const std::filesystem::path& p, bool lf) {
  LineFile f;
  EXPECT_TRUE(f.open(p));
  std::vector<std::string> lines;
  while (f.pos() != f.size()) lines.emplace_back(lf ? f.read_lf_line() : FREADLINE(f));
  return lines;
}

}  // namespace

// FREADLINE ends lines only at CR LF and keeps lone CR or LF bytes inside a line. The expectations
// pin two further behaviours. Bytes after the last CR LF come back as empty strings: "xyz" gives
// three of them. A line longer than 748 bytes gives empty strings for its first bytes, then the
// last 748.
TEST(Freadline, LineEndsAndReach) {
  TestRuntime t;
  const std::string l748(748, 'a'), l750 = std::string(2, 'b') + std::string(748, 'c');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> want;
  } cases[] = {
      {"two lines", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"empty line", "\r\nx\r\n", {"", "x"}},
      {"last line without CR LF", "ab\r\nxyz", {"ab", "", "", ""}},
      {"lone LF and CR are bytes", "a\nb\rc\r\n", {"a\nb\rc"}},
      {"line feeds only", "a\nb\n", {"", "", "", ""}},
      {"748 bytes come back whole", l748 + "\r\n", {l748}},
      {"750 bytes: two empty lines, then the last 748",
       l750 + "\r\n",
       {"", "", std::string(748, 'c')}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    auto p = write_file(t.file("f.txt"), c.bytes);
    EXPECT_EQ(read_all(p, false), c.want) << c.name;
  }
}

// The LF variant ends lines at LF and drops a CR just before it. A lone CR stays inside the line.
// 749 bytes before LF give one empty string, then the last 748.
TEST(Freadline, LfVariantEndsLinesAtLineFeed) {
  TestRuntime t;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> want;
  } cases[] = {
      {"LF endings", "ab\ncd\n", {"ab", "cd"}},
      {"CR LF endings", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"lone CR stays", "a\rb\n", {"a\rb"}},
      {"749 bytes then LF", std::string(749, 'x') + "\n", {"", std::string(748, 'x')}},
  };
  for (const auto& c : cases) {
    auto p = write_file(t.file("f.txt"), c.bytes);
    EXPECT_EQ(read_all(p, true), c.want) << c.name;
  }
}

TEST(Freadline, BufferBoundariesDoNotChangeLines) {
  TestRuntime t;
  std::string bytes;
  std::vector<std::string> want;
  // More than 3 MiB, that is 3 * 1048576 bytes, so lines cross the reader's internal buffer
  // boundaries. Lengths i * 37 % 700 stay below 748, so every line must come back whole.
  for (int i = 0; bytes.size() < 3 * (1u << 20); ++i) {
    std::string line(static_cast<size_t>(i * 37 % 700), static_cast<char>('a' + i % 26));
    bytes += line + "\r\n";
    want.push_back(line);
  }
  auto p = write_file(t.file("big.txt"), bytes);
  EXPECT_EQ(read_all(p, false), want);
}

class MessageWindow : public ::testing::Test {
 protected:
  TestRuntime t;
  // Declared after `t`, so the runtime exists before the reference to its screen is bound.
  platform::Screen& s = t.rt.screen;
};

// The window is drawn on the terminal with the text centred on row 17 from column 31. Afterwards
// the screen text, colour and cursor position set before the call are all back.
TEST_F(MessageWindow, TextAloneWaitsASecondAndRestoresEverything) {
  s.say(17, 40, "underneath");
  s.set_color("B/W");
  s.set_cursor(3, 4);
  std::string shown;
  _OKNO_(t.rt, "Brak plikow: *.XML");
  shown = t.term.shown().text(17, 31, 41);
  EXPECT_NE(shown.find("Brak plikow: *.XML"), std::string::npos);
  // t.term.shown() is what the terminal displayed during the call, while `s` is the screen state
  // after it.
  EXPECT_EQ(t.term.shown().at(15, 30).attr, platform::make_attr(0, 7));
  EXPECT_EQ(t.term.waited_ms(), 1000);
  EXPECT_EQ(s.text(17, 40, 10), "underneath");
  EXPECT_EQ(s.color(), "B/W");
  EXPECT_EQ(s.row(), 3);
  EXPECT_EQ(s.col(), 4);
}

TEST_F(MessageWindow, ModeOneLooksLikeTextAlone) {
  _OKNO_(t.rt, "abc", 1);
  EXPECT_EQ(t.term.shown().at(15, 30).attr, platform::make_attr(0, 7));
  EXPECT_EQ(t.term.waited_ms(), 1000);
}

// Mode 0 uses other colours and waits for a key instead of a timer. The key is read and kept as
// the last key, and the cell under the frame is restored to its blank.
TEST_F(MessageWindow, ModeZeroWaitsForAKeyAndSwallowsIt) {
  t.term.type('q');
  _OKNO_(t.rt, "Problem", 0);
  EXPECT_EQ(t.term.shown().at(15, 30).attr, platform::make_attr(15, 4));
  EXPECT_EQ(t.term.shown().at(17, 48).attr, platform::make_attr(14, 0));
  EXPECT_EQ(t.rt.keys.last_key(), 'q');
  EXPECT_EQ(t.term.keys_left(), 0u);
  EXPECT_EQ(s.at(15, 30).ch, ' ');
}

TEST_F(MessageWindow, TimedRedFormWaitsTheGivenSeconds) {
  _OKNO_(t.rt, "uciete", 3);
  EXPECT_EQ(t.term.waited_ms(), 3000);
  EXPECT_EQ(t.term.shown().at(17, 48).attr, platform::make_attr(12, 0));
}

// A text as second argument shows the window without waiting and leaves it up. The later window
// restores what it covered, which is the standing one. "PROSZE CZEKAC ..." is 17 wide in a
// 41-column line, so it starts at 31 + (41 - 17) / 2 = 43.
TEST_F(MessageWindow, StandingFormStaysAndALaterWindowRestoresIt) {
  _OKNO_(t.rt, "PROSZE CZEKAC ...", "...");
  EXPECT_EQ(t.term.waited_ms(), 0);
  EXPECT_EQ(s.text(17, 43, 17), "PROSZE CZEKAC ...");
  _OKNO_(t.rt, "inny");
  EXPECT_EQ(s.text(17, 43, 17), "PROSZE CZEKAC ...");
}

TEST_F(MessageWindow, CentringAndLongTexts) {
  // 41 characters fill columns 31 to 71 exactly, and column 30 keeps the frame.
  _OKNO_(t.rt, std::string(41, 'x'), "");
  EXPECT_EQ(s.at(17, 31).ch, 'x');
  EXPECT_EQ(s.at(17, 30).ch, 0xBA);
  // Longer texts are broken at blanks over rows 16 to 18, inside the frame.
  _OKNO_(t.rt, "Nie mozna zapisac C:\\JPK_VAT\\JPK_VAT.XML: brak miejsca na dysku", "");
  // The first line is exactly 41 characters. The 21-character rest is centred with (41 - 21) / 2 =
  // 10 blanks on each side.
  EXPECT_EQ(s.text(16, 31, 41), "Nie mozna zapisac C:\\JPK_VAT\\JPK_VAT.XML:");
  EXPECT_EQ(s.text(17, 31, 41),
            std::string(10, ' ') + "brak miejsca na dysku" + std::string(10, ' '));
  EXPECT_EQ(s.at(17, 30).ch, 0xBA);
  // A word longer than a line is cut; a text longer than three lines ends in "...".
  _OKNO_(t.rt, std::string(200, 'z'), "");
  EXPECT_EQ(s.text(16, 31, 41), std::string(41, 'z'));
  // Three lines of 41 hold 123 characters, so the third line keeps 38 of them and adds "...". The
  // right frame is at column 31 + 41 = 72.
  EXPECT_EQ(s.text(18, 31, 41), std::string(38, 'z') + "...");
  EXPECT_EQ(s.at(17, 30).ch, 0xBA);
  EXPECT_EQ(s.at(17, 72).ch, 0xBA);
}

TEST_F(MessageWindow, ALongMessageLeavesNothingBehind) {
  s.say(16, 0, std::string(80, '.'));
  s.say(17, 0, std::string(80, '.'));
  const std::string before = s.text(16) + s.text(17) + s.text(18);
  t.term.type(' ');
  // The space queued above dismisses this mode-0 window. Rows 16 to 18 must then read as before
  // the call.
  _OKNO_(t.rt, std::string(60, 'w') + " " + std::string(70, 'v'), 0);
  EXPECT_EQ(s.text(16) + s.text(17) + s.text(18), before);
}
