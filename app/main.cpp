// The process entry: "--version" and "--help" are answered at once; otherwise the real
// terminal, the system clock, the environment and the current folder make the runtime and
// MAIN does the rest.
#include <cstdio>
#include <filesystem>

#include "app/command_line.h"
#include "app/startup.h"
#include "lib/report/config.h"
#include "platform/console_terminal.h"
#include "platform/os.h"

int main(int argc, char** argv) {
  const app::CommandLine cl = app::parse_command_line(argc, argv);
  switch (cl.action) {
    case app::CommandAction::kVersion:
      std::fputs(app::version_text().c_str(), stdout);
      return 0;
    case app::CommandAction::kHelp:
      std::fputs(app::help_text().c_str(), stdout);
      return 0;
    case app::CommandAction::kUsage:
      std::fputs(app::usage_text(cl.bad_argument).c_str(), stderr);
      return 2;
    case app::CommandAction::kRun:
      break;
  }
  platform::Environment env = platform::process_environment();
  std::string error;
  auto terminal = platform::open_console_terminal(&error);
  if (!terminal) {
    std::fprintf(stderr, "spajak: %s\n", error.c_str());
    return 1;
  }
  platform::SystemClock clock;
  std::error_code ec;
  platform::Runtime rt(std::filesystem::current_path(ec), *terminal, clock, env);
  int code;
  try {
    code = app::MAIN(rt);
  } catch (const report::ProgramEnd&) {
    code = 1;  // told on the screen already; the terminal is restored on the way out
  }
  rt.tables.close_all();
  return code;
}
