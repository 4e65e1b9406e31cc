// The text report viewer: status line, vertical and horizontal movement, long lines,
// redraw and key handling, and the copies Alt+W (KOP_TXT) and Alt+B.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "lib/calc/_kalk.h"
#include "lib/report/_readtx.h"
#include "platform/cp852.h"
#include "platform/dbf/table.h"
#include "platform/keys.h"
#include "platform/scripted_terminal.h"
#include "tests/support/test_runtime.h"

namespace {

namespace key = platform::key;
using platform::parse_pair;
using report::kRowWidth;
using testing_support::read_file;
using testing_support::write_file;

using Rig = testing_support::TestRuntime;

std::string rtrim(std::string s) {
  // For a row of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // row is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::vector<std::string> window_rows(const platform::Screen& s) {
  std::vector<std::string> rows;
  // Rows 0 to 23 are the text window. Row 24, the status line, is left out.
  for (int r = 0; r < 24; ++r) rows.push_back(rtrim(s.text(r)));
  return rows;
}

// Types the keys into the viewer on `name` and returns rows 0-23 as shown after the last.
std::vector<std::string> rows_after(Rig& g, std::string_view name, const std::vector<int>& keys) {
  std::vector<std::string> rows;
  for (int k : keys) g.term.type(k);
  g.term.at_next_wait([&](const platform::Screen& s) { rows = window_rows(s); });
  // Queued after all the other keys, so the viewer closes and READTEXT returns. If the hook never
  // runs, the result stays empty.
  g.term.type(key::kEsc);
  report::READTEXT(g.rt, name);
  return rows;
}

std::vector<int> repeat(int k, int n) {
  return std::vector<int>(static_cast<size_t>(n), k);
}
// Joins key lists, as in repeat(kDown, 10) + std::vector{kPgUp}.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The first 80 columns of the rows from `top`, as the window shows them.
std::vector<std::string> expected_window(const std::vector<std::string>& rows, size_t top) {
  std::vector<std::string> out;
  for (size_t i = top; i < top + 24; ++i)
    out.push_back(i < rows.size() ? rtrim(rows[i].substr(0, 80)) : "");
  return out;
}

std::vector<std::string> numbered_lines(int n) {
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

std::string crlf_file(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& l : lines) bytes += l + "\r\n";
  return bytes;
}

std::string letters(size_t n, unsigned seed) {
  // A fixed seed gives the same letters each run, so expected rows can be rebuilt from the same
  // call.
  std::mt19937 gen(seed);
  std::string s(n, ' ');
  for (char& c : s) c = static_cast<char>('a' + gen() % 26);
  return s;
}

TEST(ViewerStatusLine, LayoutAndColours) {
  Rig g;
  write_file(g.file("rob/jpk_01.xml"), "x\r\n");
  g.term.at_next_wait([](const platform::Screen& s) {
    // The 14-character name is followed by blanks up to column 23, where the key help starts.
    // Columns 29 to 42, 48 to 49 and 69 to 71 are highlighted.
    EXPECT_EQ(s.text(24),
              "ROB\\JPK_01.XML         Keys: \x18\x19\x1b\x1a PgUp PgDn     F5-Druk (Alt_F5)"
              "     Esc-Wyjscie");
    EXPECT_EQ(s.at(24, 0).attr, parse_pair("RG/N", 0));
    EXPECT_EQ(s.at(24, 13).attr, parse_pair("RG/N", 0));
    EXPECT_EQ(s.at(24, 20).attr, parse_pair("W", 0));
    for (int c = 29; c <= 42; ++c) EXPECT_EQ(s.at(24, c).attr, parse_pair("W+", 0)) << c;
    EXPECT_EQ(s.at(24, 43).attr, parse_pair("W", 0));
    EXPECT_EQ(s.text(24, 48, 2), "F5");
    EXPECT_EQ(s.at(24, 48).attr, parse_pair("W+", 0));
    EXPECT_EQ(s.at(24, 50).attr, parse_pair("W", 0));
    EXPECT_EQ(s.text(24, 69, 3), "Esc");
    EXPECT_EQ(s.at(24, 71).attr, parse_pair("W+", 0));
    EXPECT_EQ(s.at(24, 72).attr, parse_pair("W", 0));
    EXPECT_EQ(s.at(0, 0).attr, parse_pair("N/W", 0));
    EXPECT_EQ(s.at(23, 79).attr, parse_pair("N/W", 0));
    EXPECT_FALSE(s.cursor_on());
  });
  g.term.type(key::kEsc);
  // Nothing waits for another key after Esc, and the viewer returns 0.
  EXPECT_EQ(report::READTEXT(g.rt, "ROB\\JPK_01.XML"), 0);
}

TEST(ViewerStatusLine, LongNamePushesTheKeysRight) {
  Rig g;
  // A name longer than the 23 columns reserved for it shifts the help text right, but the
  // highlighting is fixed to columns. So the highlights fall on other characters.
  const std::string name = "FOLDER\\PODFOLDER\\RAPORT_1.TXT";  // 29 characters
  write_file(g.file("folder/podfolder/raport_1.txt"), "x\r\n");
  g.term.at_next_wait([&](const platform::Screen& s) {
    EXPECT_EQ(s.text(24, 0, 29), name);
    EXPECT_EQ(s.at(24, 28).attr, parse_pair("RG/N", 0));
    // The highlights keep their columns and cover part of the pushed text.
    EXPECT_EQ(s.text(24, 29, 4), "\x18\x19\x1b\x1a");
    EXPECT_EQ(s.text(24, 43, 5), "p PgD");
    EXPECT_EQ(s.text(24, 48, 2), "F5");
  });
  g.term.type(key::kEsc);
  report::READTEXT(g.rt, name);
}

TEST(Viewer, LeavingPutsBackScreenAndColours) {
  Rig g;
  write_file(g.file("r.txt"), "report\r\n");
  g.rt.screen.say(3, 3, "underneath");
  g.rt.screen.set_color("B/W");
  // A copy of the whole screen, to compare every row after the viewer has closed.
  const platform::Screen before = g.rt.screen;
  EXPECT_EQ(rows_after(g, "R.TXT", {})[0], "report");
  for (int r = 0; r < 25; ++r) EXPECT_EQ(g.rt.screen.text(r), before.text(r)) << r;
  // The colour is left empty, not as the "B/W" set before.
  EXPECT_EQ(g.rt.screen.color(), "");
}

TEST(Viewer, FileThatCannotBeOpenedShowsNothing) {
  Rig g;
  g.rt.screen.say(0, 0, "kept");
  // Neither a missing file nor a folder draws anything or waits for a key.
  EXPECT_EQ(report::READTEXT(g.rt, "BRAK.TXT"), 0);  // no key is waited for
  EXPECT_EQ(g.rt.screen.text(0, 0, 4), "kept");
  std::filesystem::create_directory(g.file("folder"));
  EXPECT_EQ(report::READTEXT(g.rt, "FOLDER"), 0);
}

struct MoveCase {
  const char* name;
  int lines;
  std::vector<int> keys;
  // Taken from the expected window, so a case states only which line should end up at the top.
  size_t top;  // the line shown in row 0 afterwards
};

// A case prints as its name, so a failure and the test list say which movement it was.
void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << c.name;
}

class ViewerVertical : public ::testing::TestWithParam<MoveCase> {};

TEST_P(ViewerVertical, WindowLandsOnTheRightLine) {
  const MoveCase& c = GetParam();
  Rig g;
  const auto lines = numbered_lines(c.lines);
  write_file(g.file("r.txt"), crlf_file(lines));
  EXPECT_EQ(rows_after(g, "R.TXT", c.keys), expected_window(lines, c.top));
}

// Worked from the cases: 30 lines in 24 rows allow a top line of at most 6, so nine Downs stop at
// 6. Page down moves to the line after the last one shown only while that line exists: with 60
// lines, 0, 24, 48, then no further. Ctrl+PgDn puts the last line in row 23, top 60 - 24 = 36.
INSTANTIATE_TEST_SUITE_P(
    Keys, ViewerVertical,
    ::testing::Values(
        MoveCase{"down scrolls one line", 30, {key::kDown}, 1},
        MoveCase{"down stops once the last line is in the window", 30, repeat(key::kDown, 9), 6},
        MoveCase{"up at the top does nothing", 30, {key::kUp, key::kPgUp}, 0},
        MoveCase{"up goes back one line", 30, {key::kDown, key::kDown, key::kUp}, 1},
        MoveCase{"page down starts after the last line shown", 60, {key::kPgDn}, 24},
        MoveCase{"page down stops at the end", 60, repeat(key::kPgDn, 4), 48},
        MoveCase{"page down on a file of one page", 20, {key::kPgDn, key::kDown}, 0},
        MoveCase{"page up goes back 24 lines", 60, repeat(key::kPgDn, 2) + std::vector{key::kPgUp},
                 24},
        MoveCase{"page up with fewer than 24 above lands on 0", 60,
                 repeat(key::kDown, 10) + std::vector{key::kPgUp}, 0},
        MoveCase{"ctrl page down shows the last page", 60, {key::kCtrlPgDn}, 36},
        MoveCase{"ctrl page down on a short file", 10, {key::kCtrlPgDn}, 0},
        MoveCase{"ctrl page down on exactly one page", 24, {key::kCtrlPgDn}, 0},
        MoveCase{"ctrl page down with one line more", 25, {key::kCtrlPgDn}, 1},
        MoveCase{"ctrl page up goes to the top", 60, {key::kCtrlPgDn, key::kCtrlPgUp}, 0},
        MoveCase{"control letters act as their keys", 30, {'x', key::kDown, 'q'}, 1}),
    [](const auto& info) {
      std::string n = info.param.name;
      // Test names may hold only letters, digits and underscores, so blanks become underscores.
      std::replace(n.begin(), n.end(), ' ', '_');
      return n;
    });

TEST(Viewer, EmptyFileShowsEmptyRowsWhateverIsPressed) {
  Rig g;
  write_file(g.file("e.txt"), "");
  const std::vector<std::string> empty(24, "");
  EXPECT_EQ(rows_after(g, "E.TXT", {}), empty);
  // Every movement key on an empty file leaves the 24 rows blank.
  EXPECT_EQ(rows_after(g, "E.TXT",
                       {key::kDown, key::kPgDn, key::kCtrlPgDn, key::kUp, key::kPgUp, key::kRight}),
            empty);
}

TEST(Viewer, LineEnds) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> rows;
  } cases[] = {
      {"a file beginning with CR LF shows an empty first row", "\r\nx\r\n", {"", "x"}},
      {"a last line without CR LF is shown", "a\r\nlast", {"a", "last"}},
      {"lone CR and LF stay inside the line", "a\nb\rc\r\nd\r\n", {"a\nb\rc", "d"}},
      {"line of 748 characters is one row",
       std::string(748, 'w') + "\r\nz\r\n",
       {std::string(80, 'w'), "z"}},
  };
  for (const auto& c : cases) {
    Rig g;
    write_file(g.file("f.txt"), c.bytes);
    auto want = c.rows;
    // Pads the expected rows to the 24-row window with empty rows.
    want.resize(24);
    EXPECT_EQ(rows_after(g, "F.TXT", {}), want) << c.name;
    // These files are shorter than the window, so Ctrl+PgDn must leave them as first shown.
    EXPECT_EQ(rows_after(g, "F.TXT", {key::kCtrlPgDn}), want) << c.name;
  }
}

// A file with lines longer than one row: its rows as the viewer cuts them, and the bytes.
struct LongLineFile {
  std::vector<std::string> rows;
  std::string bytes;

  void add_line(const std::string& line, bool terminated = true) {
    // The `at == 0` test makes an empty line still give one empty row. A line of 2000 gives rows
    // of 748, 748 and 504.
    for (size_t at = 0; at == 0 || at < line.size(); at += kRowWidth)
      rows.push_back(line.substr(at, kRowWidth));
    bytes += line;
    if (terminated) bytes += "\r\n";
  }
};

LongLineFile mixed_long_lines() {
  LongLineFile f;
  unsigned seed = 1;
  for (int i = 0; i < 3; ++i) f.add_line("short " + std::to_string(i));
  f.add_line(letters(2000, seed++));  // three rows: 748, 748, 504
  f.add_line("");
  f.add_line(letters(749, seed++));  // 748 and a row of one character
  // 5000 bytes give six rows of 748 and one of 512.
  f.add_line(letters(5000, seed++));
  for (int i = 0; i < 25; ++i) f.add_line("tail " + std::to_string(i));
  // 1600 bytes give rows of 748, 748 and 104. Unterminated, so the file ends inside a line.
  f.add_line(letters(1600, seed++), false);  // the last line, without CR LF
  return f;
}

TEST(ViewerLongLines, ShownAsRowsOf748InBothDirections) {
  const LongLineFile f = mixed_long_lines();
  // The highest top line possible, where the last row of the file sits in row 23.
  const size_t last_top = f.rows.size() - 24;
  Rig g;
  write_file(g.file("long.txt"), f.bytes);
  // Each step count is a fresh run of the viewer. Going down one row at a time must match the rows
  // cut by add_line, the pieces of long lines included.
  for (size_t k = 0; k <= last_top; ++k)
    ASSERT_EQ(rows_after(g, "LONG.TXT", repeat(key::kDown, static_cast<int>(k))),
              expected_window(f.rows, k))
        << "down " << k;
  // Upward from the end, one row at a time, must cut long lines into the same rows as going down
  // did.
  for (size_t k = 0; k <= last_top; ++k)
    ASSERT_EQ(rows_after(g, "LONG.TXT",
                         std::vector{key::kCtrlPgDn} + repeat(key::kUp, static_cast<int>(k))),
              expected_window(f.rows, last_top - k))
        << "up " << k;
  EXPECT_EQ(rows_after(g, "LONG.TXT", {key::kPgDn, key::kPgUp}), expected_window(f.rows, 0));
  EXPECT_EQ(rows_after(g, "LONG.TXT", {key::kCtrlPgDn, key::kPgUp}),
            expected_window(f.rows, last_top >= 24 ? last_top - 24 : 0));
}

TEST(ViewerLongLines, PieceOfALongLineShownFromTheHorizontalOffset) {
  Rig g;
  const std::string line = letters(1000, 7);
  write_file(g.file("l.txt"), line + "\r\n");
  // Each Right moves the view 8 columns, so three of them show from index 24. The line's second
  // 748-byte row is shifted the same way.
  auto rows = rows_after(g, "L.TXT", repeat(key::kRight, 3));
  EXPECT_EQ(rows[0], line.substr(24, 80));
  EXPECT_EQ(rows[1], line.substr(748 + 24, 80));
}

TEST(ViewerLongLines, LineBeyondTheBackwardReachIsEnteredFromItsEnd) {
  Rig g;
  // The line gives 803 rows, more than moving back from the end can scan. Coming in from the end,
  // its rows are counted back from "last".
  const std::string huge(600000, 'y');  // 600000 = 802 * 748 + 104
  write_file(g.file("huge.txt"), "first\r\n" + huge + "\r\nlast\r\n");
  auto rows = rows_after(g, "HUGE.TXT", {key::kCtrlPgDn});
  EXPECT_EQ(rows[23], "last");
  for (int r = 0; r < 23; ++r) EXPECT_EQ(rows[static_cast<size_t>(r)], std::string(80, 'y')) << r;
  rows = rows_after(g, "HUGE.TXT", std::vector{key::kCtrlPgDn} + repeat(key::kPgUp, 40));
  EXPECT_EQ(rows[0], "first");
  // Forty pages of 24 rows reach past the 805 rows of the file, so "last" must be in view.
  rows = rows_after(g, "HUGE.TXT", repeat(key::kPgDn, 40));
  EXPECT_NE(std::find(rows.begin(), rows.end(), "last"), rows.end());
}

TEST(ViewerLongLines, FileWithoutAnyLineEndDoesNotHang) {
  Rig g;
  const std::string bytes = letters(2 * 1024 * 1024 + 5, 3);
  write_file(g.file("one.txt"), bytes);
  // Beyond the backward reach the rows are counted back from the end of the line.
  auto shown = rows_after(g, "ONE.TXT", {key::kCtrlPgDn});
  // Without any line end, the last row holds the file's last 748 bytes and row 0 is 24 rows of 748
  // before the end.
  EXPECT_EQ(shown[23], bytes.substr(bytes.size() - kRowWidth, 80));
  EXPECT_EQ(shown[0], bytes.substr(bytes.size() - 24 * kRowWidth, 80));
  // Moving around the end region must still show text rather than an empty window.
  shown = rows_after(g, "ONE.TXT", {key::kCtrlPgDn, key::kUp, key::kPgUp, key::kDown});
  EXPECT_FALSE(shown[0].empty());
  shown = rows_after(g, "ONE.TXT", {key::kPgDn, key::kPgDn, key::kUp});
  // Two PgDn reach row 48, and Up goes back to row 47, which starts at byte 47 * 748.
  EXPECT_EQ(shown[0], bytes.substr(47 * kRowWidth, 80));
}

struct OffsetCase {
  std::vector<int> keys;
  int offset;  // the line column shown in screen column 0
};

TEST(ViewerHorizontal, OffsetsFollowTheKeys) {
  const std::string line = letters(748, 11);
  // Offsets are 1-based. Right adds 8 and Left takes 8 away: 1, 9, 17, and 93 Rights give 1 + 8 *
  // 93 = 745. End adds 40 and Home takes 40 away: ten Ends give 401, and then Home gives 361.
  // Enter goes back to 1.
  const OffsetCase cases[] = {
      {{key::kRight}, 9},
      {repeat(key::kRight, 2), 17},
      {repeat(key::kRight, 93), 745},
      {repeat(key::kRight, 94) + std::vector{key::kLeft}, 745},  // 753, back by 8
      {repeat(key::kRight, 95) + std::vector{key::kLeft}, 742},  // then 750
      {repeat(key::kRight, 99) + std::vector{key::kLeft}, 742},  // stays at 750
      {{key::kLeft}, 1},
      {{key::kRight, key::kLeft}, 1},
      {{key::kHome}, 1},
      {{key::kEnd}, 41},
      {repeat(key::kEnd, 10), 401},
      {repeat(key::kEnd, 11) + std::vector{key::kLeft}, 742},  // 401 then 750
      {repeat(key::kEnd, 10) + std::vector{key::kHome}, 361},
      {{key::kEnd, key::kHome}, 1},
      {{key::kEnd, key::kRight, key::kHome}, 9},
      {repeat(key::kRight, 5) + std::vector{key::kEnter}, 1},
  };
  Rig g;
  write_file(g.file("w.txt"), line + "\r\nshort\r\n");
  for (const auto& c : cases) {
    auto rows = rows_after(g, "W.TXT", c.keys);
    const size_t from = static_cast<size_t>(c.offset - 1);
    // The expected row is the line from index offset - 1. A line shorter than that shows an empty
    // row.
    EXPECT_EQ(rows[0], from < line.size() ? line.substr(from, 80) : "") << c.offset;
    EXPECT_EQ(rows[1], from < 5 ? std::string("short").substr(from) : "") << c.offset;
  }
}

TEST(ViewerHorizontal, FarRightShowsBlanks) {
  Rig g;
  write_file(g.file("w.txt"), letters(748, 5) + "\r\n");
  // Ninety-four Rights move the view past the end of a 748-byte line, so row 0 is blank.
  EXPECT_EQ(rows_after(g, "W.TXT", repeat(key::kRight, 94))[0], "");
}

TEST(ViewerKeys, EscCaughtWhileRedrawingClosesAtOnce) {
  Rig g;
  write_file(g.file("r.txt"), crlf_file(numbered_lines(40)));
  g.term.type(key::kDown);
  // type_now delivers the key while the viewer is drawing, not at its next wait. The Esc must
  // still close it without another key.
  g.term.type_now(key::kEsc);  // arrives during the redraw that Down starts
  report::READTEXT(g.rt, "R.TXT");
  EXPECT_EQ(g.term.keys_left(), 0u);
  // The terminal shows row 0 already moved by Down, so the Esc was taken during that redraw.
  EXPECT_EQ(g.term.shown().text(0, 0, 6), "line 1");  // the redraw was under way
}

TEST(ViewerKeys, EscCaughtByTheFirstDrawingClosesAtOnce) {
  Rig g;
  write_file(g.file("r.txt"), "x\r\n");
  g.term.type_now(key::kEsc);
  report::READTEXT(g.rt, "R.TXT");  // no further key is needed
  EXPECT_EQ(g.term.keys_left(), 0u);
}

TEST(ViewerKeys, KeysTypedAheadAreDroppedByTheRedraw) {
  Rig g;
  const auto lines = numbered_lines(40);
  write_file(g.file("r.txt"), crlf_file(lines));
  g.rt.keys.stuff_keys({key::kDown, key::kDown});
  EXPECT_EQ(rows_after(g, "R.TXT", {}), expected_window(lines, 0));
}

TEST(ViewerKeys, TypeAheadSurvivesOnlyWhenNothingIsRedrawn) {
  const auto lines = numbered_lines(40);
  struct Case {
    const char* name;
    std::vector<int> keys;
    size_t top;
  } cases[] = {
      {"a key that changes nothing keeps the type-ahead", {key::kLeft}, 1},
      {"a key that redraws drops it", {key::kRight, key::kEnter}, 0},
  };
  for (const auto& c : cases) {
    Rig g;
    write_file(g.file("r.txt"), crlf_file(lines));
    g.term.at_next_wait([&](const platform::Screen&) { g.rt.keys.stuff_keys({key::kDown}); });
    EXPECT_EQ(rows_after(g, "R.TXT", c.keys), expected_window(lines, c.top)) << c.name;
  }
}

TEST(ViewerKeys, AltKOpensTheCalculatorOverTheWindow) {
  Rig g;
  const auto lines = numbered_lines(40);
  write_file(g.file("r.txt"), crlf_file(lines));
  calc::KalkState state;  // as MAIN binds it for the run
  calc::bind_calculator_key(g.rt, state);
  bool calculator_shown = false;
  g.term.type(key::kAltK);
  g.term.at_next_wait([&](const platform::Screen& s) {
    calculator_shown = s.dump_utf8().find("KALKULATOR") != std::string::npos;
  });
  // This Esc is read by the calculator. The Esc queued by rows_after then closes the viewer.
  g.term.type(key::kEsc);  // closes the calculator
  EXPECT_EQ(rows_after(g, "R.TXT", {}), expected_window(lines, 0));
  EXPECT_TRUE(calculator_shown);
  // The hotkey must be bound again after the calculator has run, so Alt+K still works.
  EXPECT_NE(g.rt.keys.hotkey(key::kAltK), nullptr);  // bound again after it ran
}

// Alt+W and Alt+B type a name into the prompt on row 24.
void type_copy(Rig& g, int command, std::string_view name, int leave = key::kEnter) {
  g.term.type(command);
  g.term.type_text(name);
  g.term.type(leave);
}

TEST(ViewerCopy, AltWCopiesWithLfLineEnds) {
  Rig g;
  const std::string long_line = letters(1000, 2);
  // The file holds an empty line, a CR inside a line, a 1000-byte line and a last line without CR
  // LF.
  write_file(g.file("rob/jpk_01.xml"), "a\r\n\r\nb\rc\r\n" + long_line + "\r\nlast");
  g.term.type(key::kAltW);
  g.term.at_next_wait([](const platform::Screen& s) {
    EXPECT_EQ(s.text(24, 0, 23), "Kopiowac do pliku TXT: ");
    EXPECT_TRUE(s.cursor_on());
  });
  g.term.type_text("kopia.txt");
  g.term.at_next_wait([](const platform::Screen& s) { EXPECT_EQ(s.text(24, 23, 9), "KOPIA.TXT"); });
  g.term.type(key::kEnter);
  auto rows = rows_after(g, "ROB\\JPK_01.XML", {});
  // CR LF becomes LF, the lone CR is kept, the long line is copied whole, and the last line gets
  // an LF.
  EXPECT_EQ(read_file(g.file("kopia.txt")), "a\n\nb\rc\n" + long_line + "\nlast\n");
  EXPECT_TRUE(g.term.showed("Kopiuje ROB\\JPK_01.XML -> KOPIA.TXT"));
  EXPECT_TRUE(g.term.showed("Skopiowano do KOPIA.TXT"));
  // After the copy the window, its status line and the prompt row are redrawn as before.
  EXPECT_EQ(rows[0], "a");  // rows 23 and 24 and the window are back
  EXPECT_EQ(g.term.shown().text(24, 0, 14), "ROB\\JPK_01.XML");
}

TEST(ViewerCopy, AltWReplacesAnOldTargetAndKeepsTheNameForTheNextCopy) {
  Rig g;
  write_file(g.file("r.txt"), "new\r\n");
  write_file(g.file("old.txt"), "old old old\n");
  type_copy(g, key::kAltW, "old.txt");
  // 'T' answers the question about replacing the file already there.
  g.term.type('T');  // replace the file that is there
  g.term.type(key::kAltW);
  // The prompt comes back with the last name typed already filled in.
  g.term.at_next_wait([](const platform::Screen& s) { EXPECT_EQ(s.text(24, 23, 7), "OLD.TXT"); });
  g.term.type(key::kEnter);
  // A lower-case 't' is also taken as yes.
  g.term.type('t');
  rows_after(g, "R.TXT", {});
  EXPECT_EQ(read_file(g.file("old.txt")), "new\n");
}

TEST(ViewerCopy, PromptLeftWithoutANameCopiesNothing) {
  struct Case {
    const char* name;
    std::string typed;
    int leave;
    const char* message;
  } cases[] = {
      {"Esc", "x.txt", key::kEsc, "Nie kopiuje (brak Enter)"},
      {"page down", "x.txt", key::kPgDn, "Nie kopiuje (brak Enter)"},
      {"no name", "", key::kEnter, "Nie kopiuje (nie podano pliku)"},
      {"blanks only", "   ", key::kEnter, "Nie kopiuje (nie podano pliku)"},
  };
  for (const auto& c : cases) {
    // Both Alt+W and Alt+B must copy nothing when the prompt is left without Enter, or with a name
    // that is empty or only blanks.
    for (int command : {key::kAltW, key::kAltB}) {
      Rig g;
      write_file(g.file("r.txt"), "x\r\n");
      type_copy(g, command, c.typed, c.leave);
      rows_after(g, "R.TXT", {});
      EXPECT_TRUE(g.term.showed(c.message)) << c.name;
      EXPECT_FALSE(std::filesystem::exists(g.file("x.txt"))) << c.name;
      EXPECT_FALSE(g.term.showed("Kopiuje")) << c.name;
    }
  }
}

TEST(ViewerCopy, AltWTargetThatCannotBeWrittenIsReported) {
  Rig g;
  write_file(g.file("r.txt"), "x\r\n");
  type_copy(g, key::kAltW, "brak\\kopia.txt");
  g.term.at_next_wait([](const platform::Screen& s) {
    EXPECT_NE(s.text(17).find("Nie mozna zapisac BRAK\\KOPIA.TXT"), std::string::npos);
  });
  // The error window waits for a key, and this space dismisses it.
  g.term.type(key::kSpace);  // the message waits for a key
  rows_after(g, "R.TXT", {});
  EXPECT_FALSE(g.term.showed("Skopiowano"));
}

TEST(ViewerCopy, AltWOntoTheViewedFileIsRefused) {
  Rig g;
  write_file(g.file("r.txt"), "keep\r\n");
  type_copy(g, key::kAltW, "r.txt");
  rows_after(g, "R.TXT", {});
  // The refusal leaves the viewed file's bytes as they were.
  EXPECT_TRUE(g.term.showed("Nie kopiuje (ten sam plik)"));
  EXPECT_EQ(read_file(g.file("r.txt")), "keep\r\n");
}

TEST(ViewerCopy, AltBCopiesTheCurrentTable) {
  Rig g;
  write_file(g.file("r.txt"), "x\r\n");
  const auto table_path = g.file("firma.dbf");
  // A table with one 10-character field, opened in work area 1 and holding three records.
  ASSERT_TRUE(
      platform::dbf::Table::create(table_path, {{"NAZWA", 'C', 10, 0}}, g.rt.today(), nullptr));
  g.rt.tables.select(1);
  ASSERT_TRUE(g.rt.tables.use(table_path, "FIRMA", platform::dbf::Mode::kExclusive));
  platform::dbf::Table* t = g.rt.tables.current();
  for (const char* name : {"alfa", "beta", "gamma"}) {
    ASSERT_TRUE(t->append_blank());
    t->put("NAZWA", name);
  }
  // The record pointer is set to 2 before the copy, and it must still be 2 afterwards.
  t->go(2);
  // ".dbf" is added to the typed name, so the copy lands in kopia.dbf.
  type_copy(g, key::kAltB, "kopia");
  rows_after(g, "R.TXT", {});
  EXPECT_TRUE(g.term.showed("Skopiowano do KOPIA"));
  EXPECT_EQ(t->recno(), 2);
  auto copy = platform::dbf::Table::open(g.file("kopia.dbf"), platform::dbf::Mode::kShared,
                                         g.rt.today(), nullptr, nullptr);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->reccount(), 3);
  copy->go(3);
  // The copy holds all three records, not only those from the current one on.
  EXPECT_EQ(rtrim(copy->get("NAZWA")), "gamma");
}

TEST(ViewerCopy, AltBWithoutATableSaysSoUntilTheNextRedraw) {
  Rig g;
  write_file(g.file("r.txt"), crlf_file(numbered_lines(30)));
  // Work area 7 has no table open, so Alt+B has nothing to copy.
  g.rt.tables.select(7);
  type_copy(g, key::kAltB, "kopia");
  g.term.at_next_wait([](const platform::Screen& s) {
    EXPECT_NE(s.text(17).find("Brak bazy"), std::string::npos);
  });
  g.term.type(key::kDown);
  g.term.at_next_wait([](const platform::Screen& s) {
    // The redraw after Down clears the message from row 17.
    EXPECT_EQ(s.text(17).find("Brak bazy"), std::string::npos);
  });
  rows_after(g, "R.TXT", {});
  EXPECT_FALSE(std::filesystem::exists(g.file("kopia.dbf")));
}

TEST(KopTxt, CopiesLinesWithLfWhateverTheirLength) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"CR LF lines", "a\r\nb\r\n", "a\nb\n"},
      {"last line without end", "a\r\nb", "a\nb\n"},
      {"empty file", "", ""},
      {"empty lines", "\r\n\r\n", "\n\n"},
      {"lone CR and LF kept", "a\rb\nc\r\n", "a\rb\nc\n"},
      {"CR at the very end", "a\r", "a\r\n"},
      {"long line whole", std::string(100000, 'q') + "\r\n", std::string(100000, 'q') + "\n"},
  };
  testing_support::TestRuntime t;
  for (const auto& c : cases) {
    write_file(t.file("in.txt"), c.in);
    EXPECT_TRUE(report::KOP_TXT(t.rt, "IN.TXT", "OUT.TXT")) << c.name;
    EXPECT_EQ(read_file(t.file("out.txt")), c.out) << c.name;
  }
}

TEST(KopTxt, CrLfSplitAcrossReadsStaysOneLineEnd) {
  testing_support::TestRuntime t;
  std::string in, out;
  // 300000 bytes of short CR LF lines, so some CR and its LF are split across two reads of the
  // copy.
  for (int i = 0; in.size() < 300000; ++i) {
    std::string line(static_cast<size_t>(i % 97), 'k');
    in += line + "\r\n";
    out += line + "\n";
  }
  write_file(t.file("in.txt"), in);
  ASSERT_TRUE(report::KOP_TXT(t.rt, "in.txt", "out.txt"));
  EXPECT_EQ(read_file(t.file("out.txt")), out);
}

TEST(KopTxt, Failures) {
  testing_support::TestRuntime t;
  write_file(t.file("in.txt"), "a\r\n");
  // The copy fails for a target folder that does not exist and for a target that is the source
  // under another case of letters. The source keeps its bytes.
  EXPECT_FALSE(report::KOP_TXT(t.rt, "IN.TXT", "BRAK\\OUT.TXT"));
  EXPECT_FALSE(report::KOP_TXT(t.rt, "IN.TXT", "in.txt"));
  EXPECT_EQ(read_file(t.file("in.txt")), "a\r\n");
  write_file(t.file("out.txt"), "old");
  // A missing source returns false. The target is already truncated to empty by then.
  EXPECT_FALSE(report::KOP_TXT(t.rt, "BRAK.TXT", "OUT.TXT"));
  EXPECT_EQ(read_file(t.file("out.txt")), "");  // created empty, as the copy began
}

}  // namespace

namespace {

// The program's own files are never a copy target; another existing file only after "T".
TEST(ViewerCopy, TheProgramsOwnFilesAreNeverOverwritten) {
  // Refused targets are never touched, and no question is asked about them. Kept and replaced
  // targets are existing files that are not in use, decided by the answer to the T/N question.
  enum class Outcome { kRefused, kReplaced, kKept };
  struct Case {
    const char* why;
    int command;
    const char* target;  // as typed
    const char* on_disk;
    // 0 means nothing is typed after the prompt, because no question should come.
    int answer;  // to the T/N question, 0 when none may be asked
    Outcome outcome;
  } cases[] = {
      {"a marked source", key::kAltW, "SPRZEDAZ.XML", "sprzedaz.xml", 0, Outcome::kRefused},
      {"the table held open, by its name", key::kAltB, "FIRMA.DBF", "firma.dbf", 0,
       Outcome::kRefused},
      {"the table held open, extension added", key::kAltB, "FIRMA", "firma.dbf", 0,
       Outcome::kRefused},
      {"the table held open, as text", key::kAltW, "FIRMA.DBF", "firma.dbf", 0, Outcome::kRefused},
      {"the report shown", key::kAltW, "R.TXT", "r.txt", 0, Outcome::kRefused},
      {"another file, answered N", key::kAltW, "INNY.TXT", "inny.txt", 'N', Outcome::kKept},
      {"another file, answered Esc", key::kAltB, "INNY.DBF", "inny.dbf", key::kEsc, Outcome::kKept},
      {"another file, answered T", key::kAltW, "INNY.TXT", "inny.txt", 'T', Outcome::kReplaced},
  };
  for (const auto& c : cases) {
    Rig g;
    write_file(g.file("r.txt"), "raport\r\n");
    write_file(g.file("sprzedaz.xml"), "zrodlo");
    write_file(g.file("inny.txt"), "inny");
    write_file(g.file("inny.dbf"), "inny");
    // Marks the file as one of the program's sources, which no copy may overwrite.
    g.rt.files.protect(g.file("sprzedaz.xml"));
    ASSERT_TRUE(platform::dbf::Table::create(g.file("firma.dbf"), {{"NAZWA", 'C', 10, 0}},
                                             g.rt.today(), nullptr));
    g.rt.tables.select(1);
    ASSERT_TRUE(g.rt.tables.use(g.file("firma.dbf"), "FIRMA", platform::dbf::Mode::kExclusive));
    // The target's bytes before and after decide the outcome, together with the message shown.
    const std::string before = read_file(g.file(c.on_disk));
    type_copy(g, c.command, c.target);
    if (c.answer != 0) g.term.type(c.answer);
    rows_after(g, "R.TXT", {});
    const std::string after = read_file(g.file(c.on_disk));
    switch (c.outcome) {
      case Outcome::kRefused:
        EXPECT_TRUE(g.term.showed("Nie kopiuje (plik w uzyciu)") ||
                    g.term.showed("Nie kopiuje (ten sam plik)"))
            << c.why;
        EXPECT_EQ(after, before) << c.why;
        break;
      case Outcome::kKept:
        EXPECT_TRUE(g.term.showed("Nie kopiuje (plik istnieje)")) << c.why;
        EXPECT_EQ(after, before) << c.why;
        break;
      case Outcome::kReplaced:
        EXPECT_TRUE(g.term.showed("Skopiowano do INNY.TXT")) << c.why;
        EXPECT_EQ(after, "raport\n") << c.why;
        break;
    }
    // Every typed key was read, so no question went unanswered and no extra key was left waiting.
    EXPECT_EQ(g.term.keys_left(), 0u) << c.why;
    // The table held open still answers after the refused copy.
    EXPECT_EQ(g.rt.tables.current()->reccount(), 0) << c.why;  // the held table still works
  }
}

}  // namespace

namespace {

// A UTF-8 report is shown with its Polish letters, one cell each; other reports byte for byte.
TEST(ViewerText, Utf8ReportsShowTheirLetters) {
  // A UTF-8 report, with or without its byte order mark, is shown in code page 852, one cell per
  // letter. A report already in code page 852, or invalid as UTF-8, is shown byte for byte.
  struct Case {
    const char* name;
    std::string file;
    std::vector<int> keys;
    std::string first_row;  // code page 852 bytes as shown
  } cases[] = {
      {"UTF-8 with its byte order mark",
       "\xEF\xBB\xBFZa\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\r\n",
       {},
       "Za\xBE\xA2\x88\x86"},
      {"scrolled by characters", std::string(8, '\xC5') + "\r\n", {}, ""},
      {"code page 852 report as it stands", "Za\xBE\xA2\x88\x86\r\n", {}, "Za\xBE\xA2\x88\x86"},
      {"invalid UTF-8 byte for byte", "\xC5\xBC\xFF\r\n", {}, "\xC5\xBC\xFF"},
  };
  // Eight two-byte letters then "abc": Right moves past eight characters, not eight bytes.
  std::string polish;
  for (int i = 0; i < 8; ++i) polish += "\xC5\x82";
  // Replaces the placeholder case with eight two-byte letters and "abc". One Right moves 8
  // characters, so row 0 starts at "abc".
  cases[1] = {"scrolled by characters", polish + "abc\r\n", {key::kRight}, "abc"};
  for (const auto& c : cases) {
    Rig g;
    write_file(g.file("r.xml"), c.file);
    const std::vector<std::string> rows = rows_after(g, "R.XML", c.keys);
    EXPECT_EQ(rows[0], c.first_row) << c.name;
    // Showing the report must not rewrite the file.
    EXPECT_EQ(read_file(g.file("r.xml")), c.file) << c.name;  // nothing changes in the file
  }
}

}  // namespace
