// The console back-end without a console: run with its output on a pipe (as the test runner
// runs it), the program is told why in the words the Linux back-end uses, and nothing opens.
#include "platform/console_terminal.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal_messages.h"

TEST(ConsoleTerminal, OutputThatIsNoConsoleIsRefusedWithTheSharedMessage) {
  std::string error;
  auto terminal = platform::open_console_terminal(&error);
  if (terminal) GTEST_SKIP() << "standard output is a console here";
  EXPECT_EQ(error, platform::not_a_terminal_message());
  EXPECT_EQ(platform::open_console_terminal(nullptr), nullptr);  // no message wanted: none
}
