// What every terminal back-end tells the user when it cannot take over the terminal, in
// the same words on every system.
#pragma once

#include <string>

namespace platform {

// The window (or console) stays smaller than the program's 80x25 screen.
inline std::string terminal_too_small_message(int rows, int cols) {
  return "okno terminala ma " + std::to_string(cols) + "x" + std::to_string(rows) +
         ", a musi miec co najmniej 80x25";
}

// Standard input or output is a file or a pipe, not a terminal.
inline std::string not_a_terminal_message() {
  return "wejscie i wyjscie programu musza byc terminalem";
}

}  // namespace platform
