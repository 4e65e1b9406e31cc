// The program codes of named keys and typed characters.
#include "platform/key_names.h"

#include "platform/cp852.h"
#include "platform/keys.h"

namespace platform {

int named_key_code(NamedKey named, int modifiers) {
  const bool ctrl = modifiers & kModCtrl;
  switch (named) {
    case NamedKey::kUp:
      return key::kUp;
    case NamedKey::kDown:
      return key::kDown;
    case NamedKey::kLeft:
      return ctrl ? key::kCtrlLeft : key::kLeft;
    case NamedKey::kRight:
      return ctrl ? key::kCtrlRight : key::kRight;
    case NamedKey::kHome:
      return ctrl ? key::kCtrlHome : key::kHome;
    case NamedKey::kEnd:
      return ctrl ? key::kCtrlEnd : key::kEnd;
    case NamedKey::kPgUp:
      return ctrl ? key::kCtrlPgUp : key::kPgUp;
    case NamedKey::kPgDn:
      return ctrl ? key::kCtrlPgDn : key::kPgDn;
    case NamedKey::kIns:
      return key::kIns;
    case NamedKey::kDel:
      return key::kDel;
    default:
      break;
  }
  // Function keys as on the PC: F1 28, F2..F10 -1..-9, Shift -10.., Ctrl -20.., Alt -30..;
  // with several modifiers Alt wins over Ctrl, Ctrl over Shift.
  const int n = static_cast<int>(named) - static_cast<int>(NamedKey::kF1) + 1;
  if (n < 1 || n > 10) return key::kNone;
  if (modifiers & (kModAlt | kModMeta)) return -(29 + n);
  if (ctrl) return -(19 + n);
  if (modifiers & kModShift) return -(9 + n);
  return n == 1 ? key::kF1 : -(n - 1);
}

int char_key_code(char32_t ch) {
  if (ch == 127) return key::kBackspace;  // what most terminals send for Backspace
  if (ch == 0) return key::kNone;
  const int byte = cp852::from_unicode(ch);
  return byte < 0 ? key::kNone : byte;
}

}  // namespace platform
