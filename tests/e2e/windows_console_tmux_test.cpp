// spajak.exe, the Windows build, under wine in a real terminal (tmux): the Windows console
// back-end shows the screens and reads the keys of a whole merge; a copy under wine and a
// Linux copy in one folder keep out of each other's tables; a console smaller than 80x25 is
// refused. Without the Windows build these tests skip, unless SPAJAK_REQUIRE_WINDOWS=1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/merge_fixture.h"
#include "tests/support/test_runtime.h"
#include "tests/support/tmux_session.h"
#include "tests/support/wine_programs.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// spajak.exe started under wine.
std::string wine_spajak() {
  return wine_run() + " " + windows_program("spajak.exe").string();
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Keys under wine on a terminal: tmux sends Home as ESC [ 1 ~, which wine's console does
// not decode; the xterm form ESC [ H reaches the program as Home.
const char kHome[] = "\x1b[H";

}  // namespace

// Skips (or, where the Windows build is required, fails) when spajak.exe cannot run.
#define REQUIRE_WINDOWS_BUILD()                                             \
  do {                                                                      \
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed"; \
    REQUIRE_WINDOWS_PROGRAM("spajak.exe");                                  \
  } while (false)

TEST(WindowsConsoleTmux, WholeMergeUnderWine) {
  REQUIRE_WINDOWS_BUILD();
  TestRuntime t;  // only to prepare the folder
  ASSERT_NO_FATAL_FAILURE(prepare_merge_folder(t.rt));
  TmuxSession tmux(t.dir.path().string(), wine_spajak());

  ASSERT_TRUE(tmux.wait_for_text("SPAJAK plikow JPK_VAT", 30000)) << tmux.screen();
  const std::string selection = tmux.screen();
  EXPECT_TRUE(contains(selection, "Nazwa pliku")) << selection;
  EXPECT_TRUE(contains(selection, "Esc - Wyjscie")) << selection;
  EXPECT_LT(selection.find("sprzedaz_1.xml"), selection.find("SPRZEDAZ_2.XML")) << selection;

  tmux.send("M-k");  // Alt arrives from wine as its own event before the letter
  ASSERT_TRUE(tmux.wait_for_text("KALKULATOR")) << tmux.screen();
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) { return !contains(s, "KALKULATOR"); }))
      << tmux.screen();

  ASSERT_NO_FATAL_FAILURE(mark_both_files(tmux));
  ASSERT_NO_FATAL_FAILURE(reach_folder_prompt(tmux, [](const std::string& form) {
    // Code page 852 letters and box lines drawn through the console's Unicode cells.
    EXPECT_TRUE(contains(form, "Nazwa firmy (1 wiersz): Biuro Rachunkowe Łącki")) << form;
    EXPECT_TRUE(contains(form, "──────────")) << form;
  }));

  // The folder: "C:\JPK_VAT" deleted, "YNIK" typed, Home, "W" in front: WYNIK, a folder
  // of the working folder. A Home that did not arrive would give YNIKW.
  for (int i = 0; i < 10; ++i) tmux.send("DC");
  tmux.send("YNIK", true);
  tmux.send(kHome, true);
  tmux.send("W", true);
  ASSERT_TRUE(tmux.wait_for_text("zapisac w folderze: WYNIK")) << tmux.screen();
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for_text("WYNIK\\JPK_VAT.XML")) << tmux.screen();
  tmux.send("Escape");
  // The program's own schema check says its word; then it ends on a key.
  ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
    return contains(s, "Dokument zgodny ze schematem") || contains(s, "Brak schematu JPK_VAT");
  })) << tmux.screen();
  int status = -1;
  ASSERT_TRUE(tmux.wait_for([&](const std::string&) {
    if (tmux.finished(&status)) return true;
    tmux.send("Escape");
    return false;
  })) << tmux.screen();
  EXPECT_EQ(status, 0);

  const fs::path doc = t.file("wynik/jpk_vat.xml");
  ASSERT_TRUE(fs::exists(doc)) << tmux.screen();
  std::string lint;
  EXPECT_EQ(validate_jpk(doc, &lint), 0) << lint;
  // The same document as the Linux program writes but for the moment of writing.
  EXPECT_EQ(without_generation_time(read_file(doc)),
            without_generation_time(read_file(fixtures_dir() / "e2e" / "expected_jpk_vat.xml")));
}

// Which copy starts first in the shared folder: the Linux one or the one under wine.
class WindowsConsoleLocks : public ::testing::TestWithParam<bool> {};

TEST_P(WindowsConsoleLocks, SecondCopyIsKeptOutOfTheTablesTheFirstHolds) {
  REQUIRE_WINDOWS_BUILD();
  const bool wine_first = GetParam();
  TestRuntime t;
  ASSERT_NO_FATAL_FAILURE(prepare_merge_folder(t.rt));
  const std::string dir = t.dir.path().string();
  const std::string linux_program = std::string(SPAJAK_BINARY_DIR) + "/spajak";
  TmuxSession first(dir, wine_first ? wine_spajak() : linux_program);
  ASSERT_TRUE(first.wait_for_text("SPAJAK plikow JPK_VAT", 30000)) << first.screen();

  // The first copy holds its list of source files; the second must not replace it.
  TmuxSession second(dir, wine_first ? linux_program : wine_spajak());
  ASSERT_TRUE(second.wait_for_text("w uzyciu przez inny", 30000)) << second.screen();
  // The message window wraps the line: "Plik rob\aa01.dbf w uzyciu przez inny" / "program".
  const std::string refused = second.screen();
  EXPECT_TRUE(contains(refused, "Plik rob\\aa01.dbf w uzyciu przez inny")) << refused;
  EXPECT_FALSE(contains(refused, "SPAJAK plikow JPK_VAT")) << refused;
  second.send("Escape");
  EXPECT_EQ(second.exit_status(), 0) << second.screen();

  // The first copy works on undisturbed: its list still marks both files.
  ASSERT_NO_FATAL_FAILURE(mark_both_files(first));
}

INSTANTIATE_TEST_SUITE_P(BothOrders, WindowsConsoleLocks, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WineFirst" : "LinuxFirst");
                         });

TEST(WindowsConsoleTmux, ConsoleNarrowerThan80ColumnsIsRefused) {
  REQUIRE_WINDOWS_BUILD();
  TestRuntime t;
  TmuxSession::Options narrow;
  narrow.cols = 70;
  TmuxSession tmux(t.dir.path().string(), wine_spajak(), narrow);
  EXPECT_EQ(tmux.exit_status(30000), 1) << tmux.screen();
  EXPECT_TRUE(
      contains(tmux.screen(), "spajak: okno terminala ma 70x25, a musi miec co najmniej 80x25"))
      << tmux.screen();
}
