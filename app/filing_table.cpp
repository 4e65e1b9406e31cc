// The filing data table FIRMAJPK.DBF: its layout, creation and shared opening.
#include "app/filing_table.h"

#include "lib/tables/_fun3.h"
#include "lib/tables/locks.h"

namespace app {

using platform::dbf::Table;

std::string filing_table_spec() {
  // Each field is given as name, type, width, decimals. The widths 4+20+30+30+30+30+10+30+1 add up
  // to 185; the DBF deletion flag byte brings each record to 186.
  return "firmajpk,KOD_US,C,4,0,REGON,C,20,0,WOJ,C,30,0,POW,C,30,0,GMINA,C,30,0,"
         "ULICA,C,30,0,NR_DOMU,C,10,0,POCZTA,C,30,0,X,C,1,0";
}

bool TWORZ_FIRMAJPK(Runtime& rt) {
  return tables::TWORZ(rt, filing_table_spec(), true, rt.vars.STACJA);
}

bool open_filing_table(Runtime& rt) {
  rt.tables.select(kFilingTableSlot);
  if (!tables::FILE_X(rt, "FIRMAJPK.DBF")) TWORZ_FIRMAJPK(rt);
  if (!tables::NET_USE(rt, "firmajpk", "firmajpk", false, 1)) return false;
  Table* t = rt.tables.current();
  t->go_top();
  // An empty table gets one blank record so that there is a first record to stand on. That record
  // is unlocked once it is added. If the add fails, the result is still true.
  if (t->reccount() == 0 && tables::ADD_REC(rt, 1)) rt.tables.current()->unlock();
  return true;
}

}  // namespace app
