// A real terminal for end-to-end tests: a private tmux server with one 80x25 pane running
// a command; keys go in with send-keys, the screen comes back with capture-pane.
#pragma once

#include <functional>
#include <string>

namespace testing_support {

class TmuxSession {
 public:
  // True when tmux is installed.
  static bool available();

  // The pane's size and what the command finds in its environment.
  struct Options {
    int cols = 80;
    int rows = 25;
    std::string term = "tmux-256color";
    std::string locale = "C.UTF-8";  // LC_ALL
  };

  // Starts `command` in `dir` with TERM=tmux-256color and a UTF-8 locale (or as the options
  // say), Esc passed on at once (escape-time 0).
  TmuxSession(const std::string& dir, const std::string& command);
  TmuxSession(const std::string& dir, const std::string& command, const Options& options);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // tmux key names ("Escape", "Space", "M-k", "C-PPage") or literal text with `literal`.
  void send(const std::string& keys, bool literal = false);
  std::string screen();  // the pane as UTF-8 text, one line per row
  // The same with the escape sequences of its colours and attributes.
  std::string screen_with_colours();
  // Gives the window a new size, as a user dragging it would.
  void resize(int cols, int rows);
  // Polls the pane until `seen` holds for it (bounded: a few seconds); returns whether it did.
  bool wait_for(const std::function<bool(const std::string&)>& seen, int timeout_ms = 10000);
  bool wait_for_text(const std::string& text, int timeout_ms = 10000);
  // True once the command has ended; its exit status in *status.
  bool finished(int* status);
  // Waits (bounded, as wait_for) until the command has ended; its exit status, or -1.
  int exit_status(int timeout_ms = 10000);
  // A tmux format of the pane ("#{cursor_flag}", "#{alternate_on}"), without the line end.
  std::string query(const std::string& format);
  // Closes the pane as a closed terminal window would (its processes get SIGHUP).
  void kill_pane();

 private:
  std::string tmux(const std::string& args);
  std::string socket_;
  std::string status_file_;
};

}  // namespace testing_support
