// The filing data table FIRMAJPK.DBF (slot 201): the tax office code, the REGON and the
// address the document states.
#pragma once

#include <string>

#include "platform/runtime.h"

namespace app {

using platform::Runtime;

constexpr int kFilingTableSlot = 201;

// The table spec string of FIRMAJPK.DBF (9 fields, records of 186 bytes).
std::string filing_table_spec();

// Creates FIRMAJPK.DBF, empty, replacing an old one. False when it cannot be written.
bool TWORZ_FIRMAJPK(Runtime& rt);

// Opens the filing data table shared in slot 201 under the alias "firmajpk", creating the
// file when it is missing, and puts it on its first record, adding a blank one to an empty
// table. False when the table cannot be opened.
bool open_filing_table(Runtime& rt);

}  // namespace app
