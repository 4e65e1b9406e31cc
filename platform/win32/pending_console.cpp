// INTERIM, until the Windows console terminal exists (platform/win32/console_terminal.cpp,
// which replaces this file): the program builds and answers --version and --help, but
// cannot take over the console yet.
#include "platform/console_terminal.h"

namespace platform {

std::unique_ptr<Terminal> open_console_terminal(std::string* error) {
  if (error) *error = "the Windows console is not supported by this build yet";
  return nullptr;
}

}  // namespace platform
