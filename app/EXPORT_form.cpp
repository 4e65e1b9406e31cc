// The filing data form: tax office code, REGON and the registered address, kept in the
// first record of FIRMAJPK.DBF.
#include <string>
#include <vector>

#include "app/EXPORT.h"
#include "app/company_forms.h"
#include "lib/tables/_fun1.h"
#include "lib/tables/locks.h"
#include "platform/form.h"
#include "platform/keys.h"

namespace app {
namespace {

// One field of the form: the table field it is stored in, the name of its input field, its screen
// row, its label, the width its value is padded to, and the value being edited.
struct Edited {
  const char* field;
  const char* name;
  int row;
  const char* label;
  int width;
  std::string value;
};

}  // namespace

// When the filing table cannot be opened, the reason is shown in a message and false is returned,
// so the caller can stop before any form is shown.
bool DANE_FIRMAJPK(Runtime& rt) {
  if (!open_filing_table(rt)) {
    tables::_OKNO_(rt, "Plik firmajpk.dbf niedostepny: " + tables::open_problem(rt) + ", koniec",
                   0);
    return false;
  }
  EDYCJA_FIRMAJPK(rt);
  return true;
}

void EDYCJA_FIRMAJPK(Runtime& rt) {
  auto& s = rt.screen;
  rt.tables.select(kFilingTableSlot);
  platform::dbf::Table* t = rt.tables.current();
  std::vector<Edited> fields = {
      {"KOD_US", "M_KOD_US", 7, "Kod urzedu  :", 4, {}},
      {"REGON", "M_REGON2", 8, "Regon       :", 20, {}},
      {"WOJ", "M_WOJ", 9, "Wojewodztwo :", 30, {}},
      {"POW", "M_POW", 10, "Powiat      :", 30, {}},
      {"GMINA", "M_GMINA", 11, "Gmina       :", 30, {}},
      {"ULICA", "M_ULICA", 12, "Ulica       :", 30, {}},
      {"NR_DOMU", "M_NR_DOMU", 13, "Nr domu     :", 10, {}},
      {"POCZTA", "M_POCZTA", 14, "Poczta      :", 30, {}},
  };
  for (auto& e : fields) {
    // A value is read only when the table is there, has a current record and holds the field; in
    // every other case the field starts blank.
    e.value = t && !t->eof() && t->field_pos(e.field) > 0 ? t->get(std::string_view(e.field))
                                                          : std::string();
    // Pads the value with blanks to the field's width, or cuts a longer value down to it, so each
    // input field shows its full width.
    e.value.resize(static_cast<size_t>(e.width), ' ');
  }

  s.set_color("");
  s.clear_all();
  // Clears the input fields still pending, so that READ edits only the eight fields set up below.
  rt.forms.clear_pending();
  s.say(5, 5, "Edycja danych do exportu plikow jpk");
  for (auto& e : fields) {
    s.say(e.row, 5, e.label);
    platform::GET(rt, platform::text_field(e.row, 19, e.name, &e.value));
  }
  platform::READ(rt);

  // Leaving with Esc discards every edit and writes nothing.
  if (rt.keys.last_key() == platform::key::kEsc) return;
  rt.tables.select(kFilingTableSlot);
  t = rt.tables.current();
  // Nothing is written unless there is a current record and it can be locked; if the lock fails,
  // the edits are dropped without a message.
  if (t && !t->eof() && tables::REC_LOCK(rt, 1)) {
    bool saved = true;
    for (const auto& e : fields)
      if (t->field_pos(e.field) > 0) saved = t->put(std::string_view(e.field), e.value) && saved;
    t->unlock();
    // The record is unlocked before the commit; one message covers both a failed commit and any
    // failed put.
    if (!t->commit() || !saved) tables::_OKNO_(rt, "Nie mozna zapisac pliku firmajpk.dbf", 0);
  }
}

}  // namespace app
