// The two options and the answer to anything else, parsed and as the built program gives them.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/test_runtime.h"

using testing_support::run_command;

TEST(CommandLine, Parsing) {
  struct Case {
    std::vector<const char*> args;
    app::CommandAction action;
    const char* bad;
  } cases[] = {
      {{}, app::CommandAction::kRun, ""},
      {{"--version"}, app::CommandAction::kVersion, ""},
      {{"--help"}, app::CommandAction::kHelp, ""},
      {{"-h"}, app::CommandAction::kUsage, "-h"},
      {{"--Version"}, app::CommandAction::kUsage, "--Version"},
      {{"--version=1"}, app::CommandAction::kUsage, "--version=1"},
      {{"plik.xml"}, app::CommandAction::kUsage, "plik.xml"},
      {{""}, app::CommandAction::kUsage, ""},
      {{"--help", "--version"}, app::CommandAction::kUsage, "--version"},
      {{"--version", "x"}, app::CommandAction::kUsage, "x"},
      {{"x", "--help"}, app::CommandAction::kUsage, "x"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"spajak"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const app::CommandLine cl = app::parse_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(cl.action, c.action) << (c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(cl.bad_argument, c.bad) << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

#if defined(_WIN32)

// spajak.exe as cmd.exe runs it (under wine: no quotes, no grouping), standard error along
// with standard output; the console's text streams end lines with CR LF.
TEST(CommandLine, TheBuiltProgramAnswers) {
  std::string program = std::string(SPAJAK_BINARY_DIR) + "/spajak.exe";
  for (char& c : program)
    if (c == '/') c = '\\';
  auto run = [&](const std::string& args, std::string* out) {
    const int status = run_command(program + " " + args, out);
    std::erase(*out, '\r');
    return status;
  };
  std::string out;
  ASSERT_EQ(run("--version", &out), 0) << out;
  EXPECT_EQ(out, app::version_text());
  ASSERT_EQ(run("--help", &out), 0) << out;
  EXPECT_EQ(out, app::help_text());
  EXPECT_EQ(run("--bogus <NUL", &out), 2);
  EXPECT_EQ(out, app::usage_text("--bogus"));
}

#else

TEST(CommandLine, TheBuiltProgramAnswers) {
  const std::string program = std::string(SPAJAK_BINARY_DIR) + "/spajak";
  std::string out;
  ASSERT_EQ(run_command("(" + program + " --version 2>/dev/null)", &out), 0) << out;
  EXPECT_EQ(out, app::version_text());
  EXPECT_EQ(out.rfind("spajak ", 0), 0u);
  ASSERT_EQ(run_command("(" + program + " --help 2>/dev/null)", &out), 0) << out;
  EXPECT_EQ(out, app::help_text());
  EXPECT_NE(out.find("--version"), std::string::npos);
  // Usage on standard error only, status 2, and no terminal is touched.
  // (run_command sends standard error along with standard output: a subshell sorts them.)
  EXPECT_EQ(run_command("(" + program + " --bogus 2>/dev/null </dev/null)", &out), 2);
  EXPECT_EQ(out, "");
  EXPECT_EQ(run_command("(" + program + " --bogus 2>&1 >/dev/null </dev/null)", &out), 2);
  EXPECT_EQ(out, app::usage_text("--bogus"));
}

#endif
