// Start-up and session state.
//
// Settings the platform provides by construction rather than as switches: tables open
// shared unless the caller says otherwise (every open here states its mode), dates use
// four-digit years in the form dd.mm.yyyy, deleted records are hidden, form input has no
// status line and no bell, confirmation and insert mode are on, menus wrap, the break
// key is off, and every file name is trimmed and lower-cased (platform/files.h).
#include "app/startup.h"

#include "app/jpk_dbf.h"
#include "app/merge_run.h"
#include "lib/calc/_kalk.h"
#include "platform/keys.h"

namespace app {

void apply_session_settings(Runtime& rt) {
  rt.screen.set_color("");
  rt.screen.set_cursor_on(false);
  rt.out.set_echo(true);
  rt.out.set_printer(false);
}

std::string generation_time(const platform::DateTime& t) {
  std::string d = platform::format_date(t);  // dd.mm.yyyy
  return d.substr(6, 4) + "-" + d.substr(3, 2) + "-" + d.substr(0, 2) + "T" +
         platform::format_time(t);
}

void create_session_variables(Runtime& rt, JpkSession& doc) {
  rt.vars.STACJA = 1;
  doc.J_USUN_PL = "1";
  doc.M_CEL = "1";
  doc.DATA_WYT = generation_time(rt.clock.now());
  doc.POLE.clear();
  doc.PX.clear();
  doc.PY.clear();
}

int MAIN(Runtime& rt) {
  apply_session_settings(rt);
  JpkSession doc;  // the document's settings and row buffer, for the whole run
  create_session_variables(rt, doc);
  create_row_buffer(doc);
  calc::KalkState calculator;  // the calculator's own state, for the whole run
  calc::bind_calculator_key(rt, calculator);
  merge_run(rt, doc);
  rt.keys.unbind(platform::key::kAltK);  // the binding refers to this function's state
  return 0;
}

}  // namespace app
