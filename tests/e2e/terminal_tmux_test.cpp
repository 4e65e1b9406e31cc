// Drives keyprobe in a real terminal (tmux): keys sent with send-keys must arrive as the
// program's key codes, and the pane must show the right characters, colours and cursor.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/screen_text.h"
#include "tests/support/test_runtime.h"
#include "tests/support/tmux_session.h"

namespace {

using testing_support::TmuxSession;

// Splits on '\n' with getline, so a trailing newline adds no empty last line and empty text gives
// an empty vector.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Counts code points rather than bytes: only UTF-8 continuation bytes (10xxxxxx) are skipped, so a
// three-byte character such as ╔ counts once and the frame rows compare against 80.
size_t utf8_length(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// The SGR parameters of the escape sequences written right before `marker`.
std::set<int> colours_before(const std::string& coloured, const std::string& marker) {
  // Walks backwards from the first occurrence of marker over SGR sequences that touch one another.
  // For "\x1b[97m\x1b[44m╔" it reads 44, then 97, giving {44, 97}. A missing marker, a marker at
  // offset 0, or text before it that does not end in 'm' gives an empty set.
  std::set<int> params;
  size_t end = coloured.find(marker);
  while (end != std::string::npos && end > 0 && coloured[end - 1] == 'm') {
    const size_t start = coloured.rfind("\x1b[", end - 1);
    if (start == std::string::npos) break;
    // Takes the text between "\x1b[" and the closing 'm'. A bare "\x1b[m" gives an empty field,
    // which is skipped.
    std::istringstream fields(coloured.substr(start + 2, end - 1 - (start + 2)));
    for (std::string field; std::getline(fields, field, ';');) {
      if (!field.empty()) params.insert(std::stoi(field));
    }
    // Continues from the start of this sequence, so the next check looks at the character just
    // before its ESC.
    end = start;
  }
  return params;
}

// name becomes the test-name suffix. term and locale are passed to the pane.
struct TerminalCase {
  const char* name;
  const char* term;    // TERM inside the pane
  const char* locale;  // LC_ALL inside the pane
};

// googletest prints a parameter through this overload in failure messages instead of dumping its
// bytes.
void PrintTo(const TerminalCase& c, std::ostream* out) {
  *out << "TERM=" << c.term << " LC_ALL=" << c.locale;
}

class TerminalTmuxTest : public ::testing::TestWithParam<TerminalCase> {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    // infocmp exits non-zero when the system has no terminfo entry for this TERM, and then the
    // case is skipped rather than failed.
    if (testing_support::run_command(std::string("infocmp ") + GetParam().term +
                                     " >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "no terminal description " << GetParam().term;
  }

  // Starts keyprobe in a fresh pane of the given size with the case's TERM and locale. Its stderr
  // goes to errors_file(), where report() and the size-refusal test read it. emplace replaces any
  // earlier session.
  void start_probe(int cols, int rows) {
    const std::string probe = std::string(SPAJAK_BINARY_DIR) + "/keyprobe";
    TmuxSession::Options options;
    options.cols = cols;
    options.rows = rows;
    options.term = GetParam().term;
    options.locale = GetParam().locale;
    tmux_.emplace(dir_.path().string(), "'" + probe + "' 2>" + errors_file(), options);
  }

  std::string errors_file() const { return (dir_.path() / "keyprobe.stderr").string(); }
  // Dereferences tmux_, so start_probe must run first.
  bool pane_shows(const std::string& text) { return tmux_->wait_for_text(text); }
  std::string report() {
    return "pane:\n" + tmux_->screen() +
           "\nkeyprobe's errors: " + testing_support::read_file(errors_file());
  }

  // Checks the 80x25 double-line box: row 0 is the top edge, row 24 the bottom edge (1 + 78 + 1 =
  // 80 cells), and rows 1 to 23 are each 80 code points ending in ║.
  void expect_frame() {
    const std::vector<std::string> lines = split_lines(tmux_->screen());
    // A fatal failure here only leaves this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_GE(lines.size(), 25u) << report();
    EXPECT_EQ(lines[0], "╔" + testing_support::repeated("═", 78) + "╗");
    EXPECT_EQ(lines[24], "╚" + testing_support::repeated("═", 78) + "╝")
        << "the bottom-right cell is drawn too";
    // rfind(text, 0) == 0 is a starts-with test.
    EXPECT_EQ(lines[1].rfind("║ Zażółć gęślą jaźń ŁÓDŹ ŻÓŁW ŚĆ ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[3].rfind("║ Keys are shown below; q ends. ↑↓→← ", 0), 0u) << lines[3];
    for (int row = 1; row < 24; ++row) {
      EXPECT_EQ(utf8_length(lines[row]), 80u) << "row " << row << ": " << lines[row];
      EXPECT_TRUE(lines[row].ends_with("║")) << "row " << row << ": " << lines[row];
    }
  }

  testing_support::TempDir dir_;
  std::optional<TmuxSession> tmux_;
};

// With literal set, keys is typed as text, as the Polish letters are; otherwise it is a tmux key
// name such as "C-F5".
struct KeyCase {
  std::string keys;      // a tmux key name, or text typed as it stands
  int code;              // what keyprobe must print
  bool literal = false;  // keys is text
};

TEST_P(TerminalTmuxTest, ShowsTheScreenAndDeliversKeys) {
  start_probe(80, 25);
  ASSERT_TRUE(pane_shows("READY")) << report();
  ASSERT_NO_FATAL_FAILURE(expect_frame());

  // DOS colours: W+/B frame, red on blue, bright yellow.
  const std::string coloured = tmux_->screen_with_colours();
  // Standard SGR codes: 97 is bright white text and 44 is a blue background. Below, 31 is red text
  // and 93 is bright yellow; only 93 is required for the yellow label.
  EXPECT_EQ(colours_before(coloured, "╔"), std::set<int>({97, 44}));
  EXPECT_EQ(colours_before(coloured, "RED-ON-BLUE"), std::set<int>({31, 44}));
  EXPECT_EQ(colours_before(coloured, "YELLOW-ON-BLACK").count(93), 1u);
  // tmux reports the cursor zero-based: column 10, row 4, visible.
  EXPECT_EQ(tmux_->query("#{cursor_x},#{cursor_y},#{cursor_flag}"), "10,4,1");

  // Letters are expected as code page 852 byte values, and function keys as negative codes.
  const KeyCase keys[] = {
      {"Escape", 27},
      {"M-k", 293},
      {"M-K", 293},
      {"M-p", 281},
      {"M-w", 273},
      {"M-b", 304},
      {"F1", 28},
      {"F2", -1},
      {"F5", -4},
      {"F10", -9},
      {"C-F5", -24},
      {"M-F5", -34},
      {"S-F5", -14},
      {"Up", 5},
      {"Down", 24},
      {"Left", 19},
      {"Right", 4},
      {"Home", 1},
      {"End", 6},
      {"PPage", 18},
      {"NPage", 3},
      {"IC", 22},
      {"DC", 7},
      {"C-Left", 26},
      {"C-Right", 2},
      {"C-Home", 29},
      {"C-End", 23},
      {"C-PPage", 31},
      {"C-NPage", 30},
      {"Enter", 13},
      {"BSpace", 8},
      {"Tab", 9},
      {"Space", 32},
      {"C-c", 3},
      {"C-s", 19},
      {"C-q", 17},
      {"C-z", 26},
      {"KP1", '1'},
      {"a", 'a'},
      {"ł", 0x88, true},
      {"ż", 0xBE, true},
      {"Ł", 0x9D, true},
      // The euro sign has no code page 852 byte: it is dropped, the x after it arrives.
      {"€x", 'x', true},
  };
  // Each key's line carries its ordinal, e.g. "#3 KEY ". The space after the number keeps "#1 KEY
  // " from matching "#11 KEY", and no line from an earlier key can match.
  int count = 0;
  for (const KeyCase& key : keys) {
    const std::string label = "#" + std::to_string(++count) + " KEY ";
    tmux_->send(key.keys, key.literal);
    std::string screen;
    // The callback keeps the pane it matched, so the code is read from the same snapshot that
    // showed the label.
    ASSERT_TRUE(tmux_->wait_for([&](const std::string& pane) {
      screen = pane;
      return screen.find(label) != std::string::npos;
    })) << "no key arrived for "
        << key.keys << "\n"
        << report();
    const size_t at = screen.find(label) + label.size();
    // Text from after the label up to the next space: in "#2 KEY 293 ..." this is "293". If no
    // space follows, find gives npos and substr takes the rest.
    const std::string shown = screen.substr(at, screen.find(' ', at) - at);
    EXPECT_EQ(shown, std::to_string(key.code)) << "send-keys " << key.keys;
  }

  // 'q' ends the probe, which gives the terminal back: the alternate screen is left.
  tmux_->send("q");
  EXPECT_EQ(tmux_->exit_status(), 0) << report();
  // Polled, because tmux may clear alternate_on only some time after the probe exits.
  EXPECT_TRUE(
      tmux_->wait_for([&](const std::string&) { return tmux_->query("#{alternate_on}") == "0"; }));
  EXPECT_EQ(tmux_->screen().find("READY"), std::string::npos);
}

// The 70-column pane gets the size message. Back at 80 columns the frame and the last key line
// must be redrawn, and the next key is numbered #2, so the count survived the resize.
TEST_P(TerminalTmuxTest, RepaintsAfterAResize) {
  start_probe(80, 25);
  ASSERT_TRUE(pane_shows("READY")) << report();
  tmux_->send("M-k");
  ASSERT_TRUE(pane_shows("#1 KEY 293")) << report();

  tmux_->resize(70, 25);
  ASSERT_TRUE(pane_shows("70x25, a musi miec co najmniej 80x25")) << report();
  tmux_->resize(80, 25);
  ASSERT_TRUE(pane_shows("READY")) << report();
  ASSERT_NO_FATAL_FAILURE(expect_frame());
  EXPECT_TRUE(pane_shows("#1 KEY 293")) << report();

  tmux_->send("F5");
  EXPECT_TRUE(pane_shows("#2 KEY -4")) << report();
}

// One row short must end the probe with status 1 and exactly this stderr line, before any screen
// is drawn.
TEST_P(TerminalTmuxTest, RefusesATerminalSmallerThan80x25) {
  start_probe(80, 24);
  EXPECT_EQ(tmux_->exit_status(), 1) << report();
  EXPECT_EQ(testing_support::read_file(errors_file()),
            "keyprobe: okno terminala ma 80x24, a musi miec co najmniej 80x25\n");
}

// screen-256color describes no modified keys (Ctrl+Left, Ctrl+F5 ...), so those go through
// the decoder's own sequence parser; the C locale makes the terminal fall back to C.UTF-8.
INSTANTIATE_TEST_SUITE_P(Terminals, TerminalTmuxTest,
                         ::testing::Values(TerminalCase{"tmux", "tmux-256color", "C.UTF-8"},
                                           TerminalCase{"screen", "screen-256color", "C"}),
                         [](const ::testing::TestParamInfo<TerminalCase>& info) {
                           // The suffix must be unique across cases and a valid identifier.
                           return std::string(info.param.name);
                         });

}  // namespace
