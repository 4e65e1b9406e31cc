// The Windows build as released: spajak.exe runs under wine on its own (no DLL beside it)
// and answers --version, and the release archive holds it with the Windows README.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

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

// wine-run creates the prefix and starts the wine server under a lock on "<prefix>.lock".
// The server stays up after wine-run ends: had it inherited that lock's descriptor, every
// later wine-run would wait for the lock for ever.
TEST(WineSmoke, TheWineServerHoldsNoPrefixLock) {
  REQUIRE_WINDOWS_PROGRAM("spajak.exe");
  ASSERT_EQ(run_command("(" + testing_support::wine_run() + " " +
                        testing_support::windows_program("spajak.exe").string() +
                        " --version >/dev/null 2>&1 </dev/null)"),
            0);
  namespace fs = std::filesystem;
  int servers = 0;
  for (const fs::directory_entry& process : fs::directory_iterator("/proc")) {
    std::ifstream comm(process.path() / "comm");
    std::string name;
    if (!std::getline(comm, name) || !name.starts_with("wineserver")) continue;
    ++servers;
    std::error_code ec;
    for (fs::directory_iterator fd(process.path() / "fd", ec), end; !ec && fd != end;
         fd.increment(ec)) {
      const std::string target = fs::read_symlink(fd->path(), ec).string();
      EXPECT_FALSE(target.find(".wine-spajak") != std::string::npos && target.ends_with(".lock"))
          << name << " (" << process.path() << ") holds " << target;
    }
  }
  EXPECT_GT(servers, 0) << "no wine server is running after wine-run";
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
