// Writing the merged JPK_VAT document (EXPORT_JPK_VAT), with what it stands on: the filing
// data table, the Polish letter conversion, amounts and well-formed XML text.
#pragma once

#include <string>
#include <string_view>

#include "app/amounts.h"
#include "app/czyt_xml_jpk.h"
#include "app/filing_table.h"
#include "app/polish_letters.h"
#include "app/xml_text.h"
#include "platform/runtime.h"

namespace app {

using platform::Runtime;

// Writes the merged document through the report output from the period the reader found,
// the document settings in doc, the company table ("firma"), the filing data table ("firmajpk")
// and the merge work table. Sets DATA_WYT to the time of writing and leaves J_USUN_PL at "0".
void EXPORT_JPK_VAT(Runtime& rt, JpkSession& doc, const ReadPeriod& period);

}  // namespace app
