// Terminal restoration on fatal signals and on a terminal that has gone away.
#define NCURSES_NOMACROS 1
#include "platform/posix/terminal_guard.h"

#include <curses.h>
#include <signal.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "platform/atomic_file.h"

namespace platform::posix {
namespace {

// Process-wide by nature: signals reach the process, not an object. Written once while the
// terminal is taken over, read by the handler.
struct termios g_saved_modes;
bool g_have_modes = false;
char g_restore[256];  // normal cursor, attributes off, leave the alternate screen
size_t g_restore_length = 0;

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV,
                            SIGABRT, SIGBUS, SIGFPE,  SIGILL};

void restore_terminal() {
  if (g_restore_length > 0) {
    ssize_t ignored = ::write(STDOUT_FILENO, g_restore, g_restore_length);
    (void)ignored;
  }
  if (g_have_modes) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
}

void on_fatal_signal(int sig) {
  restore_terminal();
  remove_partial_files();
  // The default action then ends the process as the signal asks (a core dump for a crash).
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void append_capability(const char* name) {
  const char* sequence = tigetstr(const_cast<char*>(name));
  if (sequence == nullptr || sequence == reinterpret_cast<const char*>(-1)) return;
  const size_t n = std::strlen(sequence);
  if (g_restore_length + n >= sizeof g_restore) return;
  std::memcpy(g_restore + g_restore_length, sequence, n);
  g_restore_length += n;
}

}  // namespace

void guard_terminal() {
  g_have_modes = ::tcgetattr(STDIN_FILENO, &g_saved_modes) == 0;
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int sig : kSignals) {
    struct sigaction current {};
    // A hang-up ignored on purpose (nohup) stays ignored: the program then ends when its
    // input ends.
    if (sig == SIGHUP && ::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
      continue;
    ::sigaction(sig, &action, nullptr);
  }
}

void capture_restore_sequences() {
  g_restore_length = 0;
  append_capability("sgr0");
  append_capability("cnorm");
  append_capability("rmcup");
}

void end_now(int code) {
  restore_terminal();
  remove_partial_files();
  ::_exit(code);
}

}  // namespace platform::posix
