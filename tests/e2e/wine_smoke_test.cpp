// The Windows build as released: spajak.exe runs under wine on its own (no DLL beside it)
// and answers --version, and the release archive holds it with the Windows README.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/command_line.h"
#include "tests/support/test_runtime.h"
#include "tests/support/wine_programs.h"

namespace {

using testing_support::run_command;

TEST(WineSmoke, SpajakExeAnswersVersionAndHelp) {
  REQUIRE_WINDOWS_PROGRAM("spajak.exe");
  const std::string program = testing_support::windows_program("spajak.exe").string();
  std::string out;
  ASSERT_EQ(run_command("(" + testing_support::wine_run() + " " + program +
                            " --version 2>/dev/null </dev/null)",
                        &out),
            0)
      << out;
  std::erase(out, '\r');  // the console's text stream ends lines with CR LF
  EXPECT_EQ(out, app::version_text());
  EXPECT_EQ(run_command("(" + testing_support::wine_run() + " " + program +
                        " --bogus >/dev/null 2>&1 </dev/null)"),
            2);
}

TEST(WineSmoke, TheReleaseArchiveHoldsTheProgramAndItsReadme) {
  std::string version = app::version_text().substr(std::string("spajak ").size());
  version.pop_back();  // the line end
  const std::string dir = "spajak-" + version;
  REQUIRE_WINDOWS_PROGRAM(dir + "-windows-x86_64.zip");
  const auto zip = testing_support::windows_program(dir + "-windows-x86_64.zip");
  std::string listing;
  ASSERT_EQ(run_command("unzip -Z1 '" + zip.string() + "'", &listing), 0) << listing;
  EXPECT_NE(listing.find(dir + "/spajak.exe\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find(dir + "/README.txt\n"), std::string::npos) << listing;
}

}  // namespace
