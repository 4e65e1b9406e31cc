// The merge run: selection, reading every marked file, the company forms, the output
// folder prompt and the writing of the merged document.
#pragma once

#include <string>
#include <string_view>

#include "app/czyt_xml_jpk.h"
#include "lib/report/_readtx.h"
#include "platform/runtime.h"

namespace app {

// The two steps the report runner can run: "Czyt_XML_JPK" (one parameter, the source
// file) and "Export_jpk_vat".
// A reading step also leaves what it read in *last_read when given; the writing step states
// *period (none: an empty period).
report::StepTable merge_steps(JpkSession& doc, ReadSummary* last_read = nullptr,
                              const ReadPeriod* period = nullptr);

// The document's path from the folder typed at the prompt: trimmed, one trailing "\"
// dropped; blank gives JPK_VAT.XML in the current folder, a drive alone "D:\JPK_VAT.XML".
// Sets *make_folder when the folder is to be created first.
std::string output_path(std::string_view typed, bool* make_folder);

// What only the merge run uses, owned by it for one run (the runtime keeps only what every
// layer shares, such as PLIK, which the report runner and the PDF copy use too).
struct MergeSession {
  explicit MergeSession(JpkSession& document) : doc(document) {}

  JpkSession& doc;       // the document settings and row buffer, owned by MAIN
  int II = 0;            // number of marked source files
  int J = 0;             // running number of the file being read
  std::string PLIK2;     // name of the source file being read, as the folder holds it
  std::string M_FOLDER;  // output folder as typed
  ReadPeriod period;     // DATA_OD and DATA_DO: the period of the last file that stated one
};

void merge_run(platform::Runtime& rt, JpkSession& doc);
// The same on a session the caller owns, to look at it afterwards.
void merge_run(platform::Runtime& rt, MergeSession& session);

}  // namespace app
