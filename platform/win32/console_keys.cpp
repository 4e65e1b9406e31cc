// Key events of the Windows console mapped through the key names every back-end shares.
#include "platform/win32/console_keys.h"

#include <windows.h>

#include "platform/key_names.h"
#include "platform/keys.h"

namespace platform::win32 {
namespace {

bool is_modifier_key(uint16_t vk) {
  switch (vk) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

bool named_key(uint16_t vk, NamedKey* named) {
  switch (vk) {
    case VK_UP:
      *named = NamedKey::kUp;
      return true;
    case VK_DOWN:
      *named = NamedKey::kDown;
      return true;
    case VK_LEFT:
      *named = NamedKey::kLeft;
      return true;
    case VK_RIGHT:
      *named = NamedKey::kRight;
      return true;
    case VK_HOME:
      *named = NamedKey::kHome;
      return true;
    case VK_END:
      *named = NamedKey::kEnd;
      return true;
    case VK_PRIOR:
      *named = NamedKey::kPgUp;
      return true;
    case VK_NEXT:
      *named = NamedKey::kPgDn;
      return true;
    case VK_INSERT:
      *named = NamedKey::kIns;
      return true;
    case VK_DELETE:
      *named = NamedKey::kDel;
      return true;
    default:
      return false;
  }
}

bool is_letter_key(uint16_t vk) {
  return vk >= 'A' && vk <= 'Z';
}

// A character a key types, as opposed to the control codes Ctrl gives letters.
bool is_printable(char32_t ch) {
  return ch >= 32 && ch != 127;
}

}  // namespace

int console_key_code(const ConsoleKeyEvent& event) {
  if (!event.key_down) return key::kNone;
  const uint16_t vk = event.virtual_key;
  if (is_modifier_key(vk)) return key::kNone;

  const uint32_t state = event.control_state;
  const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  int modifiers = 0;
  if (state & SHIFT_PRESSED) modifiers |= kModShift;
  if (ctrl) modifiers |= kModCtrl;
  if (alt) modifiers |= kModAlt;

  NamedKey named{};
  if (named_key(vk, &named)) return named_key_code(named, modifiers);
  if (vk >= VK_F1 && vk <= VK_F12) return function_key_code(vk - VK_F1 + 1, modifiers);
  switch (vk) {
    case VK_ESCAPE:
      return key::kEsc;
    case VK_RETURN:
      return key::kEnter;
    case VK_TAB:
      return key::kTab;
    case VK_BACK:
      return key::kBackspace;
    default:
      break;
  }
  // Ctrl and Alt together typing a character is AltGr (Windows reports AltGr as Right Alt
  // with Left Ctrl, and Ctrl+Left Alt acts the same): a Polish letter, not a hot key.
  if (ctrl && alt && is_printable(event.ch)) return char_key_code(event.ch);
  const bool alt_gr = (state & RIGHT_ALT_PRESSED) && (state & LEFT_CTRL_PRESSED) &&
                      !(state & (LEFT_ALT_PRESSED | RIGHT_CTRL_PRESSED));
  if (alt_gr && is_letter_key(vk)) return key::kNone;  // AltGr on a key that types nothing
  if (alt && is_letter_key(vk)) return key::alt_letter(static_cast<char>(vk));
  if (ctrl && is_letter_key(vk)) return vk - 'A' + 1;
  return char_key_code(event.ch);
}

}  // namespace platform::win32
