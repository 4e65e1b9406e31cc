// The built program in a real terminal (tmux) on a bad day: killed by a signal or crashing,
// it gives the terminal back (modes, cursor, normal screen); with its terminal closed it ends
// at once and writes nothing more; on a terminal that cannot place the cursor it refuses.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/support/merge_fixture.h"
#include "tests/support/test_runtime.h"
#include "tests/support/tmux_session.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kProgram = std::string(SPAJAK_BINARY_DIR) + "/spajak";

// Starts the program so that its process number lands in `pid_file`, then shows the
// terminal's modes once it has ended.
std::string started_with_pid(const fs::path& pid_file, const std::string& before = "") {
  return "ulimit -c 0; " + before + "bash -c 'echo $$ > " + pid_file.string() + "; exec " +
         kProgram + "'; echo; stty -a | tr '\\n' ' '; echo; echo KONIEC-TESTU";
}

pid_t read_pid(const fs::path& pid_file) {
  return static_cast<pid_t>(std::atol(read_file(pid_file).c_str()));
}

// Whether the process has ended, polled for a bounded time (an outside process).
bool ends(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    if (::kill(pid, 0) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

TEST(TerminalSignals, EveryFatalSignalGivesTheTerminalBack) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* name;
    int sig;
  } cases[] = {{"SIGTERM", SIGTERM},
               {"SIGHUP", SIGHUP},
               {"SIGQUIT", SIGQUIT},
               {"SIGINT", SIGINT},
               {"a crash", SIGSEGV}};
  for (const auto& c : cases) {
    TestRuntime t;
    ASSERT_NO_FATAL_FAILURE(prepare_merge_folder(t.rt));
    TmuxSession tmux(t.dir.path().string(), started_with_pid(t.file("pid")));
    ASSERT_TRUE(tmux.wait_for_text("SPAJAK plikow JPK_VAT")) << c.name << tmux.screen();
    EXPECT_EQ(tmux.query("#{cursor_flag}"), "0") << c.name;  // the program hides it
    ASSERT_EQ(::kill(read_pid(t.file("pid")), c.sig), 0) << c.name;
    ASSERT_TRUE(tmux.wait_for_text("KONIEC-TESTU")) << c.name << tmux.screen();
    const std::string modes = tmux.screen();
    EXPECT_NE(modes.find(" icanon "), std::string::npos) << c.name << modes;
    EXPECT_NE(modes.find(" echo "), std::string::npos) << c.name << modes;
    EXPECT_EQ(modes.find("-icanon"), std::string::npos) << c.name << modes;
    EXPECT_EQ(tmux.query("#{cursor_flag}"), "1") << c.name;
    EXPECT_EQ(tmux.query("#{alternate_on}"), "0") << c.name;
  }
}

// Closed at the folder prompt, after both forms: the document nobody confirmed must not be
// written, whether the hang-up reaches the program or is ignored (nohup) and only the input
// ends.
TEST(TerminalSignals, AClosedTerminalEndsTheProgramBeforeItWritesAnything) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  for (const std::string before : {"", "trap '' HUP; "}) {
    TestRuntime t;
    ASSERT_NO_FATAL_FAILURE(prepare_merge_folder(t.rt));
    fs::create_directories(t.file("c"));
    TmuxSession tmux(t.dir.path().string(), "SPAJAK_DRIVE_C=" + t.file("c").string() + " " +
                                                started_with_pid(t.file("pid"), before));
    ASSERT_NO_FATAL_FAILURE(mark_both_files(tmux));
    ASSERT_NO_FATAL_FAILURE(reach_folder_prompt(tmux));
    const pid_t pid = read_pid(t.file("pid"));
    tmux.kill_pane();
    EXPECT_TRUE(ends(pid)) << "hang-up " << (before.empty() ? "delivered" : "ignored");
    EXPECT_FALSE(fs::exists(t.file("c/jpk_vat/jpk_vat.xml")));
    EXPECT_FALSE(fs::exists(t.file("c/jpk_vat")));
  }
}

TEST(TerminalSignals, ATerminalThatCannotPlaceTheCursorIsRefused) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  TestRuntime t;
  ASSERT_NO_FATAL_FAILURE(prepare_merge_folder(t.rt));
  TmuxSession tmux(t.dir.path().string(), "TERM=dumb " + kProgram);
  int status = -1;
  ASSERT_TRUE(tmux.wait_for([&](const std::string&) { return tmux.finished(&status); }))
      << tmux.screen();
  EXPECT_EQ(status, 1);
  EXPECT_NE(tmux.screen().find("terminal \"dumb\" nie umie ustawiac kursora"), std::string::npos)
      << tmux.screen();
}

}  // namespace
