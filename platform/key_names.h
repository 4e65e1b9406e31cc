// Keys as every terminal back-end names them before they become the program's key codes
// (platform/keys.h): cursor and editing keys, F1..F12 with their modifiers, typed characters.
// The POSIX decoder and the Windows console back-end share this mapping.
#pragma once

namespace platform {

// Keys with a name, and the modifier bits terminals report with them (the xterm modifier
// parameter minus one; the meta bit counts as Alt).
enum class NamedKey { kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kF1 };
constexpr int kModShift = 1, kModAlt = 2, kModCtrl = 4, kModMeta = 8;

// The program code of a named key; function keys are kF1 plus 0..11 (F1..F12). Modifiers
// without a code of their own give the plain key; F11 and F12 have no code (kNone).
int named_key_code(NamedKey named, int modifiers);
inline int function_key_code(int n, int modifiers) {
  return named_key_code(static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + n - 1), modifiers);
}

// A typed character as a program code: its code page 852 byte (DEL is Backspace);
// kNone for NUL and characters code page 852 lacks.
int char_key_code(char32_t ch);

}  // namespace platform
