// Option parsing of the program: nothing, "--version" or "--help", one of them only.
#include "app/command_line.h"

#ifndef SPAJAK_VERSION
// The version that is printed when the build does not define one.
#define SPAJAK_VERSION "0"
#endif

namespace app {

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine cl;
  // With no arguments, the default action kRun is returned.
  if (argc <= 1) return cl;
  // A null argv[1] is read as an empty string.
  const std::string first = argv[1] ? argv[1] : "";
  // Each option is accepted only when it is the sole argument, so "--version --help" falls through
  // to the usage text.
  if (argc == 2 && first == "--version") {
    cl.action = CommandAction::kVersion;
  } else if (argc == 2 && first == "--help") {
    cl.action = CommandAction::kHelp;
  } else {
    cl.action = CommandAction::kUsage;
    // After a known option, the extra argument is the one reported: "--help x" reports "x".
    // Otherwise the first argument is reported, as in "-v". When argv[2] is null, the first
    // argument is reported instead.
    cl.bad_argument = (first == "--version" || first == "--help") && argc > 2 && argv[2]
                          ? std::string(argv[2])
                          : first;
  }
  return cl;
}

std::string version_text() {
  // The line ends with a newline, so the caller can write it as it stands.
  return std::string("spajak ") + SPAJAK_VERSION + "\n";
}

std::string help_text() {
  return "Usage: spajak [--version | --help]\n"
         "\n"
         "Merges JPK_VAT (1) files. Start it without arguments in the folder that holds\n"
         "the files (*.XML); mark at least two with Space, leave the list with Esc, confirm\n"
         "the company data and name the output folder. The merged document JPK_VAT.XML is\n"
         "written there. The terminal must be at least 80x25.\n"
         "\n"
         "Options:\n"
         "  --version  print the version and exit\n"
         "  --help     print this text and exit\n"
         "\n"
         "Environment:\n"
         "  SPAJAK_DRIVE_X      folder that the drive X: stands for (C: is $HOME)\n"
         "  SPAJAK_SCHEMA_DIR   folder of the JPK_VAT (1) schema, instead of the installed one\n"
         "  COMPUTERNAME        section of vat.ini that names this workstation's printer\n"
         "\n"
         "See spajak(1).\n";
}

// Quotes the argument exactly as it was given and follows it with the short usage line.
std::string usage_text(const std::string& bad_argument) {
  return "spajak: unknown option '" + bad_argument + "'\nUsage: spajak [--version | --help]\n";
}

}  // namespace app
