// tmux-driven terminal sessions for end-to-end tests.
#include "tests/support/tmux_session.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/support/test_runtime.h"

namespace testing_support {
namespace {

// Runs a program in a detached tmux server of its own and lets a test type into it, read its
// screen and collect its exit status. Every operation is a tmux command run through run_command on
// a socket named from the pid and a clock fraction, so parallel tests use separate servers. A bash
// wrapper writes the program's exit status to a file that finished and exit_status poll, while
// wait_for polls capture-pane. quote wraps text in single quotes, turning it's into 'it'\''s'. The
// destructor kills the server and removes its socket and the status file.
std::string quote(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

bool TmuxSession::available() {
  return run_command("command -v tmux >/dev/null") == 0;
}

TmuxSession::TmuxSession(const std::string& dir, const std::string& command)
    : TmuxSession(dir, command, Options{}) {}

TmuxSession::TmuxSession(const std::string& dir, const std::string& command,
                         const Options& options) {
  // The pid is widened to long for to_string; the assert guarantees nothing is cut off.
  static_assert(sizeof(pid_t) <= sizeof(long));
  // The clock count modulo 1,000,000 separates two sessions of one process unless they get the
  // same remainder.
  socket_ = "spajak-e2e-" + std::to_string(static_cast<long>(getpid())) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
  status_file_ = dir + "/.tmux-exit-status";
  // After the command, $? goes to a .tmp file renamed into place, so finished never reads half a
  // number; sleep 30 keeps the pane alive for reading the last screen. The command itself is
  // unquoted, so it can carry its own arguments.
  std::string shell = "cd " + quote(dir) + " && TERM=" + quote(options.term) +
                      " LC_ALL=" + quote(options.locale) + " " + command + "; echo $? > " +
                      quote(status_file_) + ".tmp; mv " + quote(status_file_) + ".tmp " +
                      quote(status_file_) + "; sleep 30";
  // -f /dev/null loads no user configuration; the shell text is quoted twice, once for bash -c and
  // once for the shell run_command uses.
  tmux("-f /dev/null new-session -d -x " + std::to_string(options.cols) + " -y " +
       std::to_string(options.rows) + " " + quote("bash -c " + quote(shell)));
  // escape-time 0 passes a sent Escape on at once instead of holding it as the start of a
  // sequence; without a status line the pane gets every row.
  tmux("set-option -g escape-time 0");
  tmux("set-option -g status off");
}

TmuxSession::~TmuxSession() {
  // The socket path is asked for before kill-server, since a stopped server cannot answer;
  // trailing line ends are stripped before removal.
  std::string socket_path = tmux("display-message -p '#{socket_path}'");
  while (!socket_path.empty() && (socket_path.back() == '\n' || socket_path.back() == '\r'))
    socket_path.pop_back();
  tmux("kill-server");
  if (!socket_path.empty()) std::remove(socket_path.c_str());
  std::remove(status_file_.c_str());
}

std::string TmuxSession::tmux(const std::string& args) {
  std::string out;
  run_command("tmux -L " + socket_ + " " + args, &out);
  return out;
}

void TmuxSession::send(const std::string& keys, bool literal) {
  // With -l the text is typed as characters; without it names such as "Escape" or "NPage" are
  // taken as keys.
  tmux(std::string("send-keys -t 0 ") + (literal ? "-l " : "") + quote(keys));
}

std::string TmuxSession::screen() {
  return tmux("capture-pane -p -t 0");
}

std::string TmuxSession::screen_with_colours() {
  // -e keeps the colour escape sequences in the captured text.
  return tmux("capture-pane -p -e -t 0");
}

void TmuxSession::resize(int cols, int rows) {
  tmux("resize-window -t 0 -x " + std::to_string(cols) + " -y " + std::to_string(rows));
}

bool TmuxSession::wait_for(const std::function<bool(const std::string&)>& seen, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (seen(screen())) return true;
    // Polling an outside process: a short pause between looks, bounded by the deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last look after the deadline counts a screen that appeared during the final pause; a
  // timeout of zero or less makes exactly one look.
  return seen(screen());
}

bool TmuxSession::wait_for_text(const std::string& text, int timeout_ms) {
  return wait_for([&](const std::string& s) { return s.find(text) != std::string::npos; },
                  timeout_ms);
}

bool TmuxSession::finished(int* status) {
  std::string text = read_file(status_file_);
  // No file, or an empty one, means the command has not ended yet.
  if (text.empty()) return false;
  if (status) *status = std::stoi(text);
  return true;
}

// Polls every 20 ms and returns -1 when the command has not ended by the deadline.
int TmuxSession::exit_status(int timeout_ms) {
  int status = -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!finished(&status) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling another process
  return status;
}

std::string TmuxSession::query(const std::string& format) {
  // The format is expanded by tmux for pane 0, such as "#{pane_width}"; trailing line ends are
  // removed.
  std::string out = tmux("display-message -p -t 0 " + quote(format));
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

void TmuxSession::kill_pane() {
  tmux("kill-pane -t 0");
}

}  // namespace testing_support
