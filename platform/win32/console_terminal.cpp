// The Windows console as the program's terminal: a screen buffer of its own shows the
// screen model in code page 852 glyphs and DOS colours, and console input events become
// the program's key codes. Closing gives the user's screen buffer, modes and code pages back.
#include "platform/console_terminal.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/cp852.h"
#include "platform/keys.h"
#include "platform/shown_screen.h"
#include "platform/terminal_messages.h"
#include "platform/win32/console_keys.h"

namespace platform {
namespace win32 {
namespace {

constexpr UINT kCodePage = 852;
constexpr int kExitTerminalGone = 129;  // as the POSIX back-end ends on a hang-up
constexpr DWORD kReadBatch = 32;
constexpr DWORD kStaleSignalPauseMs = 10;
constexpr WORD kMaxRepeat = 32;  // a held key's repeat count, bounded so a flood cannot pile up

// Ctrl+C and Ctrl+Break are keys of the program, never a reason to stop it.
BOOL WINAPI ignore_break(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

struct WindowSize {
  int cols = 0, rows = 0;
  SHORT left = 0, top = 0;
};

// The part of the buffer the user sees. A window set larger than the console can show
// (wine on a terminal accepts any size) counts only as large as it can be shown.
bool window_of(HANDLE buffer, WindowSize* size) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(buffer, &info)) return false;
  size->cols = info.srWindow.Right - info.srWindow.Left + 1;
  size->rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  const COORD largest = GetLargestConsoleWindowSize(buffer);
  if (largest.X > 0) size->cols = std::min<int>(size->cols, largest.X);
  if (largest.Y > 0) size->rows = std::min<int>(size->rows, largest.Y);
  size->left = info.srWindow.Left;
  size->top = info.srWindow.Top;
  return true;
}

// Sets a buffer's size unless it has that size already: a console reports every size change
// of the active buffer as an input event (wine even an unchanged one), and answering each
// such event with another change would never end.
void set_buffer_size(HANDLE buffer, int cols, int rows) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(buffer, &info) && info.dwSize.X == cols && info.dwSize.Y == rows)
    return;
  SetConsoleScreenBufferSize(buffer, COORD{static_cast<SHORT>(cols), static_cast<SHORT>(rows)});
}

// Makes the buffer exactly as large as its window, at least 80x25 where the console lets
// the window grow. The program's screen then always starts at the window's top-left corner.
void fit_buffer(HANDLE buffer) {
  WindowSize window;
  if (!window_of(buffer, &window)) return;
  const int cols = std::max(window.cols, kCols);
  const int rows = std::max(window.rows, kRows);
  if (window.cols < kCols || window.rows < kRows) {
    set_buffer_size(buffer, cols, rows);
    const SMALL_RECT wanted{0, 0, static_cast<SHORT>(cols - 1), static_cast<SHORT>(rows - 1)};
    SetConsoleWindowInfo(buffer, TRUE, &wanted);
    if (!window_of(buffer, &window)) return;
  }
  // Shrinking the buffer to the window fails while the window is larger; then it stays.
  set_buffer_size(buffer, window.cols, window.rows);
}

class ConsoleTerminal final : public Terminal {
 public:
  static std::unique_ptr<Terminal> open(std::string* error);
  ~ConsoleTerminal() override;
  ConsoleTerminal(const ConsoleTerminal&) = delete;
  ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

  void present(const Screen& screen) override;
  int read_key(int timeout_ms) override;
  void flush_input() override;
  void beep() override;

 private:
  struct Saved {
    HANDLE input = nullptr;
    HANDLE output = nullptr;  // the user's screen buffer, active again on closing
    DWORD input_mode = 0;
    UINT input_cp = 0, output_cp = 0;
  };

  ConsoleTerminal(const Saved& saved, HANDLE buffer);

  void repaint();
  void handle_resize();
  void clear_buffer();
  void take_events();
  void set_cursor(bool visible, int row, int col);

  Saved saved_;
  HANDLE buffer_;
  WindowSize window_;
  bool too_small_ = false;
  std::deque<int> pending_;  // keys read from the console, not yet delivered
  std::array<wchar_t, 256> glyphs_{};

  // The screen as last presented, so a resize can repaint without the model.
  ShownScreen shown_;        // what the terminal shows, as last taken from the model
  int cursor_visible_ = -1;  // as last set; -1 unknown
};

std::unique_ptr<Terminal> ConsoleTerminal::open(std::string* error) {
  auto fail = [error](std::string message) {
    if (error != nullptr) *error = std::move(message);
    return nullptr;
  };
  Saved saved;
  saved.input = GetStdHandle(STD_INPUT_HANDLE);
  saved.output = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (saved.input == INVALID_HANDLE_VALUE || saved.output == INVALID_HANDLE_VALUE ||
      !GetConsoleMode(saved.input, &saved.input_mode) ||
      !GetConsoleScreenBufferInfo(saved.output, &info)) {
    return fail(not_a_terminal_message());
  }
  // A screen buffer of the program's own: the user's buffer, with what it showed, comes
  // back untouched when the program ends.
  HANDLE buffer =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer == INVALID_HANDLE_VALUE) return fail(not_a_terminal_message());
  fit_buffer(buffer);
  WindowSize window;
  if (!window_of(buffer, &window)) window_of(saved.output, &window);
  if (window.cols < kCols || window.rows < kRows) {
    CloseHandle(buffer);
    return fail(terminal_too_small_message(window.rows, window.cols));
  }
  saved.input_cp = GetConsoleCP();
  saved.output_cp = GetConsoleOutputCP();
  return std::unique_ptr<Terminal>(new ConsoleTerminal(saved, buffer));
}

ConsoleTerminal::ConsoleTerminal(const Saved& saved, HANDLE buffer)
    : saved_(saved), buffer_(buffer) {
  SetConsoleCP(kCodePage);
  SetConsoleOutputCP(kCodePage);
  // Keys one by one, nothing echoed, Ctrl+C a key; resizes reported; no mouse selection
  // (quick edit) freezing the program while the user drags.
  SetConsoleMode(saved_.input, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
  SetConsoleCtrlHandler(ignore_break, TRUE);
  SetConsoleActiveScreenBuffer(buffer_);
  for (int b = 0; b < 256; ++b) {
    glyphs_[b] = static_cast<wchar_t>(cp852::to_unicode(static_cast<uint8_t>(b)));
  }
  handle_resize();
}

ConsoleTerminal::~ConsoleTerminal() {
  // A console that mirrors its active buffer onto a terminal (wine's) does not repaint
  // when the user's buffer comes back: blank the program's screen first, cursor at home,
  // so none of it stays behind there.
  clear_buffer();
  set_cursor(true, 0, 0);
  SetConsoleActiveScreenBuffer(saved_.output);
  CloseHandle(buffer_);
  SetConsoleMode(saved_.input, saved_.input_mode);
  if (saved_.input_cp != 0) SetConsoleCP(saved_.input_cp);
  if (saved_.output_cp != 0) SetConsoleOutputCP(saved_.output_cp);
  SetConsoleCtrlHandler(ignore_break, FALSE);
}

void ConsoleTerminal::set_cursor(bool visible, int row, int col) {
  if (static_cast<int>(visible) != cursor_visible_) {
    CONSOLE_CURSOR_INFO info{};
    GetConsoleCursorInfo(buffer_, &info);
    if (info.dwSize == 0) info.dwSize = 25;
    info.bVisible = visible ? TRUE : FALSE;
    SetConsoleCursorInfo(buffer_, &info);
    cursor_visible_ = visible ? 1 : 0;
  }
  // Placed after it is shown: a console may move the cursor it shows only while visible.
  if (visible) {
    SetConsoleCursorPosition(buffer_, COORD{static_cast<SHORT>(window_.left + col),
                                            static_cast<SHORT>(window_.top + row)});
  }
}

void ConsoleTerminal::present(const Screen& screen) {
  if (shown_.take(screen)) repaint();
}

void ConsoleTerminal::repaint() {
  std::array<CHAR_INFO, kRows * kCols> cells{};
  if (too_small_) {
    // Whatever of the window there is shows why the program waits.
    const std::string message = terminal_too_small_message(window_.rows, window_.cols);
    for (CHAR_INFO& ci : cells) ci = CHAR_INFO{};
    std::vector<CHAR_INFO> line(static_cast<size_t>(std::max(window_.cols, 1)));
    for (size_t i = 0; i < line.size(); ++i) {
      line[i].Char.UnicodeChar = i < message.size() ? static_cast<wchar_t>(message[i]) : L' ';
      line[i].Attributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
    }
    SMALL_RECT region{window_.left, window_.top,
                      static_cast<SHORT>(window_.left + static_cast<SHORT>(line.size()) - 1),
                      window_.top};
    WriteConsoleOutputW(buffer_, line.data(), COORD{static_cast<SHORT>(line.size()), 1},
                        COORD{0, 0}, &region);
    set_cursor(false, 0, 0);
    return;
  }
  for (int i = 0; i < kRows * kCols; ++i) {
    cells[i].Char.UnicodeChar = glyphs_[shown_[i].ch];
    // The screen model holds DOS attributes, which are the console's own: foreground in
    // the low nibble, background in the high one, blue 1, green 2, red 4, bright 8.
    cells[i].Attributes = shown_[i].attr;
  }
  SMALL_RECT region{window_.left, window_.top, static_cast<SHORT>(window_.left + kCols - 1),
                    static_cast<SHORT>(window_.top + kRows - 1)};
  WriteConsoleOutputW(buffer_, cells.data(), COORD{kCols, kRows}, COORD{0, 0}, &region);
  const bool inside =
      shown_.row() >= 0 && shown_.row() < kRows && shown_.col() >= 0 && shown_.col() < kCols;
  set_cursor(shown_.cursor_on() && inside, shown_.row(), shown_.col());
}

void ConsoleTerminal::handle_resize() {
  fit_buffer(buffer_);
  if (!window_of(buffer_, &window_)) return;
  too_small_ = window_.cols < kCols || window_.rows < kRows;
  clear_buffer();  // a larger window must not keep stale text beside the screen
  repaint();
}

void ConsoleTerminal::clear_buffer() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(buffer_, &info)) return;
  DWORD written = 0;
  const DWORD count = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  FillConsoleOutputCharacterW(buffer_, L' ', count, COORD{0, 0}, &written);
  FillConsoleOutputAttribute(buffer_, make_attr(7, 0), count, COORD{0, 0}, &written);
}

// Moves what the console has waiting into pending_, as key codes.
void ConsoleTerminal::take_events() {
  std::array<INPUT_RECORD, kReadBatch> records{};
  DWORD count = 0;
  // With the console gone no key will ever come and nobody can confirm anything: walking
  // on with made-up keys could write a document nobody saw. The program ends here.
  if (!ReadConsoleInputW(saved_.input, records.data(), kReadBatch, &count)) {
    std::_Exit(kExitTerminalGone);
  }
  for (DWORD i = 0; i < count; ++i) {
    const INPUT_RECORD& record = records[i];
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      handle_resize();
      continue;
    }
    if (record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
    const int code = console_key_code(ConsoleKeyEvent{k.bKeyDown != FALSE, k.wVirtualKeyCode,
                                                      static_cast<char32_t>(k.uChar.UnicodeChar),
                                                      k.dwControlKeyState});
    if (code == key::kNone) continue;
    const WORD repeat = std::clamp<WORD>(k.wRepeatCount, 1, kMaxRepeat);
    for (WORD n = 0; n < repeat; ++n) pending_.push_back(code);
  }
}

int ConsoleTerminal::read_key(int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  for (bool first = true;; first = false) {
    if (!pending_.empty()) {
      const int code = pending_.front();
      pending_.pop_front();
      return code;
    }
    DWORD wait = INFINITE;
    if (timeout_ms >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // Events that are no key (releases, focus, menu) do not stretch the wait: once the
      // time is up, the answer is "no key".
      if (left <= 0 && !first) return key::kNone;
      wait = static_cast<DWORD>(std::max<long long>(left, 0));
    }
    const DWORD result = WaitForSingleObject(saved_.input, wait);
    if (result == WAIT_TIMEOUT) return key::kNone;
    if (result != WAIT_OBJECT_0) std::_Exit(kExitTerminalGone);
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(saved_.input, &waiting)) std::_Exit(kExitTerminalGone);
    if (waiting == 0) {
      // Signalled with nothing to read (wine may leave the handle signalled after the buffer
      // is flushed): reading now would block past the timeout, so look again a moment later.
      if (wait == 0) return key::kNone;
      Sleep(std::min<DWORD>(wait, kStaleSignalPauseMs));
      continue;
    }
    take_events();
  }
}

void ConsoleTerminal::flush_input() {
  FlushConsoleInputBuffer(saved_.input);
  pending_.clear();
}

void ConsoleTerminal::beep() {
  DWORD written = 0;
  WriteConsoleW(buffer_, L"\a", 1, &written, nullptr);
}

}  // namespace
}  // namespace win32

std::unique_ptr<Terminal> open_console_terminal(std::string* error) {
  return win32::ConsoleTerminal::open(error);
}

}  // namespace platform
