// The Windows console's key events as the program's key codes (platform/keys.h).
// Pure logic: the fields of a KEY_EVENT_RECORD go in, a key code comes out.
#pragma once

#include <cstdint>

namespace platform::win32 {

// What the console reports of one key press or release.
struct ConsoleKeyEvent {
  bool key_down = true;
  uint16_t virtual_key = 0;    // VK_* code; 0 when the console could not name the key
  char32_t ch = 0;             // the character the key types, 0 for none
  uint32_t control_state = 0;  // *_ALT_PRESSED, *_CTRL_PRESSED, SHIFT_PRESSED ...
};

// The program code of a key event; key::kNone for releases, lone modifier presses, and
// keys that mean nothing to the program. AltGr (Right Alt with Left Ctrl, as Windows
// reports it) typing a character gives that character, never a Ctrl or Alt key.
int console_key_code(const ConsoleKeyEvent& event);

}  // namespace platform::win32
