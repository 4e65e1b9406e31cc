// Windows console key events to program key codes: named keys with modifiers, Ctrl and
// Alt letters, AltGr letters, and the events that must give nothing.
#include "platform/win32/console_keys.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/keys.h"

namespace {

using platform::win32::console_key_code;
using platform::win32::ConsoleKeyEvent;
namespace key = platform::key;

constexpr uint32_t kShift = SHIFT_PRESSED, kLCtrl = LEFT_CTRL_PRESSED, kRCtrl = RIGHT_CTRL_PRESSED,
                   kLAlt = LEFT_ALT_PRESSED, kRAlt = RIGHT_ALT_PRESSED, kEnhanced = ENHANCED_KEY,
                   kNumLock = NUMLOCK_ON;

struct KeyCase {
  const char* name;
  ConsoleKeyEvent event;
  int code;
};

ConsoleKeyEvent down(uint16_t vk, char32_t ch = 0, uint32_t state = 0) {
  return ConsoleKeyEvent{true, vk, ch, state};
}

class ConsoleKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ConsoleKeys, GivesTheProgramCode) {
  EXPECT_EQ(console_key_code(GetParam().event), GetParam().code) << GetParam().name;
}

const KeyCase kCases[] = {
    // Cursor and editing keys, from the grey block (enhanced) and from the keypad.
    {"Up", down(VK_UP, 0, kEnhanced), key::kUp},
    {"Down", down(VK_DOWN, 0, kEnhanced), key::kDown},
    {"Left", down(VK_LEFT, 0, kEnhanced), key::kLeft},
    {"Right", down(VK_RIGHT, 0, kEnhanced), key::kRight},
    {"Home", down(VK_HOME, 0, kEnhanced), key::kHome},
    {"End", down(VK_END, 0, kEnhanced), key::kEnd},
    {"PgUp", down(VK_PRIOR, 0, kEnhanced), key::kPgUp},
    {"PgDn", down(VK_NEXT), key::kPgDn},
    {"Ins", down(VK_INSERT), key::kIns},
    {"Del", down(VK_DELETE, 0, kEnhanced), key::kDel},
    {"keypad Home, Num Lock off", down(VK_HOME), key::kHome},
    {"Shift+Up", down(VK_UP, 0, kShift | kEnhanced), key::kUp},
    {"Ctrl+Left", down(VK_LEFT, 0, kLCtrl | kEnhanced), key::kCtrlLeft},
    {"Ctrl+Right (right Ctrl)", down(VK_RIGHT, 0, kRCtrl | kEnhanced), key::kCtrlRight},
    {"Ctrl+Home", down(VK_HOME, 0, kLCtrl), key::kCtrlHome},
    {"Ctrl+End", down(VK_END, 0, kLCtrl), key::kCtrlEnd},
    {"Ctrl+PgUp", down(VK_PRIOR, 0, kLCtrl), key::kCtrlPgUp},
    {"Ctrl+PgDn", down(VK_NEXT, 0, kLCtrl), key::kCtrlPgDn},
    // Function keys and their modifiers; Alt wins over Ctrl, Ctrl over Shift.
    {"F1", down(VK_F1), key::kF1},
    {"F2", down(VK_F2), key::kF2},
    {"F5", down(VK_F5), key::kF5},
    {"F10", down(VK_F10), key::kF10},
    {"F11 has no code", down(VK_F11), key::kNone},
    {"F12 has no code", down(VK_F12), key::kNone},
    {"Shift+F5", down(VK_F5, 0, kShift), key::kShiftF5},
    {"Ctrl+F5", down(VK_F5, 0, kLCtrl), key::kCtrlF5},
    {"Alt+F5", down(VK_F5, 0, kLAlt), key::kAltF5},
    {"Ctrl+Alt+F5", down(VK_F5, 0, kLCtrl | kLAlt), key::kAltF5},
    {"Shift+F1", down(VK_F1, 0, kShift), -10},
    {"Ctrl+F10", down(VK_F10, 0, kRCtrl), -29},
    // Keys with a fixed code whatever character the console reports for them.
    {"Esc", down(VK_ESCAPE, 27), key::kEsc},
    {"Esc without a character (wine)", down(VK_ESCAPE), key::kEsc},
    {"Enter", down(VK_RETURN, '\r'), key::kEnter},
    {"keypad Enter", down(VK_RETURN, '\r', kEnhanced), key::kEnter},
    {"Tab", down(VK_TAB, '\t'), key::kTab},
    {"Backspace", down(VK_BACK, 8), key::kBackspace},
    {"Space", down(VK_SPACE, ' '), key::kSpace},
    // Typed characters give their code page 852 byte.
    {"a", down('A', 'a'), 'a'},
    {"Shift+a", down('A', 'A', kShift), 'A'},
    {"digit", down('7', '7'), '7'},
    {"keypad digit, Num Lock on", down(VK_NUMPAD7, '7', kNumLock), '7'},
    {"ą from a layout without AltGr", down(0, U'ą'), 0xA5},
    {"Ł from wine on a terminal", down(0, U'Ł'), 0x9D},
    {"euro sign has no byte", down(0, U'€'), key::kNone},
    // Ctrl+letters are their control codes, whatever the console puts in the character.
    {"Ctrl+W", down('W', 23, kLCtrl), key::kCtrlW},
    {"Ctrl+C", down('C', 3, kLCtrl), 3},
    {"Ctrl+A", down('A', 1, kRCtrl), 1},
    {"Ctrl+Shift+Y", down('Y', 25, kLCtrl | kShift), 25},
    // Alt+letters are the program's Alt codes; Alt with a key without one gives the key.
    {"Alt+K", down('K', 'k', kLAlt), key::kAltK},
    {"Alt+B", down('B', 'b', kLAlt), key::kAltB},
    {"Alt+P", down('P', 'p', kLAlt), key::kAltP},
    {"Alt+W", down('W', 'w', kLAlt), key::kAltW},
    {"Right Alt without AltGr layout", down('K', 'k', kRAlt), key::kAltK},
    {"Alt+Shift+K", down('K', 'K', kLAlt | kShift), key::kAltK},
    {"Alt+digit", down('5', '5', kLAlt), '5'},
    // AltGr (Right Alt with Left Ctrl) on the Polish programmer's layout types letters.
    {"AltGr+a", down('A', U'ą', kRAlt | kLCtrl), 0xA5},
    {"AltGr+Shift+a", down('A', U'Ą', kRAlt | kLCtrl | kShift), 0xA4},
    {"AltGr+l", down('L', U'ł', kRAlt | kLCtrl), 0x88},
    {"AltGr+z", down('Z', U'ż', kRAlt | kLCtrl), 0xBE},
    {"AltGr+x", down('X', U'ź', kRAlt | kLCtrl), 0xAB},
    {"AltGr+o", down('O', U'ó', kRAlt | kLCtrl), 0xA2},
    {"AltGr+s", down('S', U'ś', kRAlt | kLCtrl), 0x98},
    {"AltGr+n", down('N', U'ń', kRAlt | kLCtrl), 0xE4},
    {"AltGr+e", down('E', U'ę', kRAlt | kLCtrl), 0xA9},
    {"AltGr+c", down('C', U'ć', kRAlt | kLCtrl), 0x86},
    {"Ctrl+Left Alt typing a letter", down('A', U'ą', kLAlt | kLCtrl), 0xA5},
    {"AltGr on a key that types nothing", down('K', 0, kRAlt | kLCtrl), key::kNone},
    {"AltGr+K is not Alt+K", down('K', 0, kRAlt | kLCtrl | kShift), key::kNone},
    {"AltGr+F5 is Alt+F5", down(VK_F5, 0, kRAlt | kLCtrl), key::kAltF5},
    // Events that are no key of the program.
    {"release", ConsoleKeyEvent{false, 'A', 'a', 0}, key::kNone},
    {"release of Esc", ConsoleKeyEvent{false, VK_ESCAPE, 27, 0}, key::kNone},
    {"Shift alone", down(VK_SHIFT, 0, kShift), key::kNone},
    {"Ctrl alone (wine sends it before Ctrl+key)", down(VK_CONTROL, 0, kLCtrl), key::kNone},
    {"Alt alone (wine sends it before Alt+key)", down(VK_MENU, 0, kLAlt), key::kNone},
    {"AltGr alone", down(VK_MENU, 0, kRAlt | kLCtrl | kEnhanced), key::kNone},
    {"Caps Lock", down(VK_CAPITAL), key::kNone},
    {"Num Lock", down(VK_NUMLOCK, 0, kEnhanced), key::kNone},
    {"Windows key", down(VK_LWIN, 0, kEnhanced), key::kNone},
    {"unnamed key without a character (wine on ESC [ 1 ~)", down(0), key::kNone},
};

INSTANTIATE_TEST_SUITE_P(Table, ConsoleKeys, ::testing::ValuesIn(kCases));

}  // namespace
