// The printer prompt and the margin prompt.
#include "lib/report/_funkcje.h"

#include "lib/report/print_keys.h"
#include "lib/tables/_fun3.h"
#include "platform/form.h"
#include "platform/keys.h"
#include "platform/message_area.h"
#include "platform/printing.h"

namespace report {
namespace {

namespace key = platform::key;
using platform::parse_pair;

bool printer_ready(Runtime& rt, const PrintState& state) {
  return platform::printing::default_printer_ready(rt.files.env()) || state.port == "LPT2" ||
         tables::FILE_X(rt, "DRUKUJ.TXT");
}

}  // namespace

// Colour strings are saved here and put back after the key wait and after the not-ready message,
// so the caller's colours come back on every return; the framed prompt itself is left drawn.
bool DRUKOWAC(Runtime& rt, PrintState& state) {
  auto& s = rt.screen;
  const std::string colors = s.color();
  s.set_cursor_on(false);
  s.clear(platform::message_area::kTop, platform::message_area::kLeft,
          platform::message_area::kBottom, platform::message_area::kRight);
  s.frame(platform::message_area::kTop, platform::message_area::kLeft,
          platform::message_area::kBottom, platform::message_area::kRight, platform::Frame::kDouble,
          parse_pair("0/7", 0));
  s.say(17, 37, "    PRZYGOTUJ  DRUKARKE", parse_pair("7+/0", 0));
  s.set_color("");
  s.clear(18, 37, 20, 65);
  s.frame(18, 37, 20, 65, platform::Frame::kSingle, s.colors().standard);
  s.say(19, 38, "  Wcisnij dowolny klawisz");

  int k = rt.keys.last_key();
  // There is no wait when either the last key or the next queued key is Space; k then keeps the
  // last key's code as it is.
  if (k != key::kSpace && rt.keys.next_key() != key::kSpace) k = rt.keys.wait(0);
  s.set_color(colors);
  if (k == key::kEsc) return false;

  const bool lpt_marker = tables::FILE_X(rt, "LPT.TXT");
  if (k == key::kTab && lpt_marker) {
    s.say(17, 37, std::string(23, ' '), parse_pair("7+/0", 0));
    // The menu starts on the current port; any choice other than 1 or 2 leaves the port as it was.
    const int choice = platform::MENU_TO(rt, {{16, 48, "1. LPT1"}, {17, 48, "2. LPT2"}},
                                         state.port == "LPT2" ? 2 : 1);
    if (choice == 1) state.port = "LPT1";
    if (choice == 2) state.port = "LPT2";
  }
  // This runs on every prompt where the marker file exists and a port has been chosen, not only
  // after Tab.
  if (lpt_marker && !state.port.empty()) MOJSET_LPT(rt, state);

  if (printer_ready(rt, state)) return true;
  s.say(17, 39, "DRUKARKA NIE JEST GOTOWA ", parse_pair("7+/0", 0));
  s.beep();
  s.set_color(colors);
  if (rt.keys.wait(0) == key::kEsc) return false;
  // The retry tests only the default printer, since the other two conditions were already false
  // just above.
  return platform::printing::default_printer_ready(rt.files.env());
}

std::string MARGINES(Runtime& rt) {
  auto& s = rt.screen;
  const platform::SavedRect saved =
      s.save(platform::message_area::kTop, platform::message_area::kLeft,
             platform::message_area::kSavedBottom, platform::message_area::kRight);
  const std::string colors = s.color();
  s.clear(platform::message_area::kTop, platform::message_area::kLeft,
          platform::message_area::kBottom, platform::message_area::kRight);
  s.frame(platform::message_area::kTop, platform::message_area::kLeft,
          platform::message_area::kBottom, platform::message_area::kRight, platform::Frame::kDouble,
          parse_pair("0/7", 0));
  rt.forms.clear_pending();
  const std::string label = "Lewy margines:";
  // This centres the label plus a blank and a two-digit field in 41 columns from column 31: with
  // the 14-character label, (41 - 17) / 2 + 31 = 43, so the field starts at column 58.
  const int col = (41 - (static_cast<int>(label.size()) + 3)) / 2 + 31;
  s.say(17, col, label);
  double margin = 0;
  platform::GET(
      rt, platform::number_field(17, col + static_cast<int>(label.size()) + 1, "MARGINES", &margin,
                                 2, 0, [&margin] { return margin >= 0 && margin <= 99; }));
  s.set_cursor_on(true);
  platform::READ(rt);
  s.set_cursor_on(false);
  const bool esc = rt.keys.last_key() == key::kEsc;
  s.set_color(colors);
  s.restore(saved);
  // A margin of 7 gives seven blanks; 0 gives "", the same as Esc.
  if (esc || margin <= 0) return "";
  return std::string(static_cast<size_t>(margin), ' ');
}

}  // namespace report
