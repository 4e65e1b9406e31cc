// The program's two options: "--version" and "--help". Anything else on the command line is
// a mistake that is answered with the usage text.
#pragma once

#include <string>

namespace app {

enum class CommandAction {
  kRun,      // no arguments: the merge session
  kVersion,  // "--version": the version line on standard output, exit 0
  kHelp,     // "--help": the help text on standard output, exit 0
  kUsage,    // anything else: the usage text on standard error, exit 2
};

struct CommandLine {
  CommandAction action = CommandAction::kRun;
  std::string bad_argument;  // the first argument not understood (kUsage)
};

CommandLine parse_command_line(int argc, const char* const* argv);

// "spajak 1.0.0"
std::string version_text();
// What the program does, its options and the environment variables it reads.
std::string help_text();
// "spajak: unknown option 'x'" and the short usage.
std::string usage_text(const std::string& bad_argument);

}  // namespace app
