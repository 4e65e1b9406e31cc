// Gives the terminal back however the program ends: a fatal signal (SIGTERM, SIGHUP,
// SIGQUIT, SIGINT, a crash) or a terminal that has gone away restores the terminal modes,
// shows the cursor, leaves the alternate screen and removes half-written files before the
// process ends. What it needs is prepared when the terminal is taken over, because a signal
// handler may only use what already exists.
#pragma once

namespace platform::posix {

// Remembers the terminal's modes and restore sequences and installs the signal handlers.
// Call before ncurses changes the modes; `capabilities_ready` after it has read terminfo.
void guard_terminal();
void capture_restore_sequences();

// Puts the terminal back, removes partial files and ends the process at once with `code`:
// for a terminal that is gone, where no key will ever come and nothing more may be written.
[[noreturn]] void end_now(int code);

}  // namespace platform::posix
