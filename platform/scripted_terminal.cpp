// Scripted terminal for tests.
#include "platform/scripted_terminal.h"

#include "platform/keys.h"
#include "platform/message_area.h"

namespace platform {

// The message window's rows are each trimmed of blanks at both ends and joined with one space.
// Blank rows are skipped, so "  Saved " followed by an empty row gives "Saved".
std::string message_window_text(const Screen& screen) {
  std::string joined;
  namespace area = message_area;
  for (int r = area::kFirstTextRow; r <= area::kLastTextRow; ++r) {
    std::string part = screen.text(r, area::kTextLeft, area::kTextWidth);
    const size_t first = part.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    part = part.substr(first, part.find_last_not_of(' ') - first + 1);
    if (!joined.empty()) joined += ' ';
    joined += part;
  }
  return joined;
}

void ScriptedTerminal::type(std::initializer_list<int> codes) {
  for (int c : codes) type(c);
}

void ScriptedTerminal::type_text(std::string_view text) {
  // Iterating as unsigned char makes bytes above 127 arrive as codes 128 to 255, not negative
  // numbers.
  for (unsigned char c : text) type(c);
}

void ScriptedTerminal::present(const Screen& screen) {
  shown_ = screen;
  ++presents_;
  // Row 17 whole, then the message window's text as one line.
  std::string row = screen.text(message_area::kTextRow);
  row += " | " + message_window_text(screen);
  // A present that repeats the last recorded row adds nothing, so count tells in how many
  // consecutive distinct states a text appeared.
  if (message_rows_.empty() || message_rows_.back() != row) message_rows_.push_back(std::move(row));
}

int ScriptedTerminal::count(std::string_view text) const {
  int n = 0;
  for (const auto& row : message_rows_) n += row.find(text) != std::string::npos;
  return n;
}

int ScriptedTerminal::read_key(int timeout_ms) {
  // Checks run only when the program blocks for a key (negative timeout). Each check sees the
  // screen last presented, in script order.
  while (!script_.empty() && script_.front().check && timeout_ms < 0) {
    auto check = std::move(script_.front().check);
    script_.pop_front();
    check(shown_);
  }
  // A timed read gets the next key only when the key is marked any_wait; otherwise the timed read
  // lets time pass instead.
  if (!script_.empty() && !script_.front().check && (timeout_ms < 0 || script_.front().any_wait)) {
    int code = script_.front().code;
    script_.pop_front();
    return code;
  }
  if (timeout_ms < 0)
    throw ScriptExhausted("the program waits for a key but the test script has no key left");
  // A timed read without a key moves the scripted clock by the full wait, so three 500 ms polls
  // advance it by 1500 ms.
  ++timeouts_;
  waited_ms_ += timeout_ms;
  clock_.advance_ms(timeout_ms);
  return key::kNone;
}

}  // namespace platform
