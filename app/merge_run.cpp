// The merge run: one start of the program is one merge.
#include "app/merge_run.h"

#include "app/EXPORT.h"
#include "app/company_forms.h"
#include "app/czyt_xml_jpk.h"
#include "app/dbu_jpk.h"
#include "app/jpk_dbf.h"
#include "app/jpk_relayout.h"
#include "app/merge_checks.h"
#include "app/schema_check.h"
#include "lib/tables/_fun1.h"
#include "lib/tables/_fun3.h"
#include "platform/atomic_file.h"
#include "platform/form.h"
#include "platform/keys.h"

namespace app {
namespace {

const char* const kDocumentName = "JPK_VAT.XML";
const char* const kRelayoutFile =
    "ROB\\JPKW_01.XML";  // a source rewritten into the reader's layout
const char* const kErrorReport = "ROB\\BLEDY_01.TXT";

std::filesystem::path source_path(platform::Runtime& rt, const std::string& name);

// What reading one marked file gave, for the summary after the last file.
struct ReadFile {
  std::string name;  // as the screen shows it
  ReadSummary summary;
};

// Reads every marked file of the source list, in list order, into the merge work table. A
// listed file is read by its full name as the folder holds it, which the table's name field
// may hold cut or converted. Stops after a file whose rows could not all be stored.
std::vector<ReadFile> read_marked_files(platform::Runtime& rt, MergeSession& v,
                                        const std::vector<std::string>& listed,
                                        MergeChecks* checks) {
  std::vector<ReadFile> read;
  ReadSummary last;
  const report::StepTable steps = merge_steps(v.doc, &last);
  rt.tables.select(kSourceListSlot);
  platform::dbf::Table* list = rt.tables.current();
  if (!list) return read;
  list->go_top();
  v.J = 0;
  while (!list->eof()) {
    if (list->get("X_X") == "X") {
      const size_t row = static_cast<size_t>(list->recno() - 1);
      v.PLIK2 = row < listed.size() ? listed[row]
                                    : std::string(platform::trim_blanks(list->get("NAZWA")));
      ++v.J;
      std::string number = v.J < 10 ? std::to_string(v.J) : "*";
      tables::_OKNO_(rt, number + ". " + platform::display_name(v.PLIK2));
      last = ReadSummary{};
      const std::string shown = platform::display_name(v.PLIK2);
      const std::filesystem::path source = source_path(rt, v.PLIK2);
      checks->add_file(shown, source);
      // A source in another layout (no prefix, another prefix, elements on one line) is
      // rewritten into the reader's layout first and read from that work file.
      std::string to_read = v.PLIK2;
      if (!in_reader_layout(source) && relayout_jpk(source, rt.files.resolve(kRelayoutFile)))
        to_read = kRelayoutFile;
      platform::dbf::Table* work = rt.tables.slot(kJpkSlot);
      const long before = work ? work->reccount() : 0;
      report::VIEW_DRUK(rt, steps, "Czyt_XML_JPK", rt.vars.PLIK, {to_read});
      if (work) add_work_table_rows(*checks, rt, before + 1, work->reccount());
      v.period.take(last);
      read.push_back({shown, last});
      if (last.write_failed) return read;
    }
    rt.tables.select(kSourceListSlot);
    list = rt.tables.current();
    if (!list) return read;
    list->skip();
  }
  return read;
}

// The file a listed name stands for: that entry of the working folder.
std::filesystem::path source_path(platform::Runtime& rt, const std::string& name) {
  std::filesystem::path entry = rt.files.entry(name);
  return entry.empty() ? rt.files.resolve(name) : entry;
}

// Marked sources are the program's own for the whole run: no copy command may overwrite them.
void protect_marked_files(platform::Runtime& rt, const std::vector<std::string>& listed) {
  platform::dbf::Table* list = rt.tables.slot(kSourceListSlot);
  if (!list) return;
  const long at = list->recno();
  for (list->go_top(); !list->eof(); list->skip()) {
    const size_t row = static_cast<size_t>(list->recno() - 1);
    if (list->get("X_X") == "X" && row < listed.size())
      rt.files.protect(rt.files.entry(listed[row]));
  }
  list->go(at);
}

// The marked files that gave the document nothing, or not all they hold, each with why.
std::vector<std::string> files_left_out(const std::vector<ReadFile>& read) {
  std::vector<std::string> lines;
  for (const ReadFile& f : read) {
    const ReadSummary& r = f.summary;
    if (!r.opened)
      lines.push_back(f.name + " - nie mozna otworzyc");
    else if (r.capped)
      lines.push_back(f.name + " - przerwany po " + std::to_string(kMaxSourceLines) +
                      " liniach, wiersze dalej pominiete");
    else if (r.rows == 0)
      lines.push_back(f.name + " - brak wierszy sprzedazy");
  }
  return lines;
}

// The output folder prompt: one upper-case field of 20 characters holding `folder`; Esc
// keeps what the field held. False when it was left with Esc.
bool ask_output_folder(platform::Runtime& rt, MergeSession& v, const std::string& folder) {
  auto& s = rt.screen;
  s.set_color("RB+/N,W+/RB");
  s.say(20, 5, "Plik: " + rt.vars.PLIK);
  v.M_FOLDER = folder;
  v.M_FOLDER.resize(20, ' ');
  s.say(21, 5, "zapisac w folderze:");
  platform::GET(rt, platform::text_field(21, 25, "M_FOLDER", &v.M_FOLDER, "@!"));
  platform::READ(rt);
  s.set_color("");
  return rt.keys.last_key() != platform::key::kEsc;
}

// The written document checked against the official schema, so a mistake in the company
// data is found before the tax gateway refuses the file. Valid: a timed message. Not valid:
// the count and the first error in a window that waits for a key, then every error in the
// report ROB\BLEDY_01.TXT in the viewer. No schema: said, never taken for valid.
void check_document(platform::Runtime& rt, const report::StepTable& steps,
                    const std::string& document) {
  tables::_OKNO_(rt, "Sprawdzam zgodnosc ze schematem ...", "standing");
  const SchemaResult result = check_jpk_document(rt.files.resolve(document), rt.files.env());
  const std::vector<std::string> lines = schema_message_lines(result);
  const std::string first = lines.empty() ? std::string() : lines.front();
  if (result.valid()) {
    tables::_OKNO_(rt, first);
    return;
  }
  if (result.status != SchemaStatus::kInvalid) {
    tables::_OKNO_(rt, first, 0);
    return;
  }
  tables::_OKNO_LISTA(rt, first, std::vector<std::string>(lines.begin() + 1, lines.end()));
  platform::AtomicFile report_file;
  if (!report_file.open(rt.files.resolve(kErrorReport)) ||
      !report_file.write(schema_report_text(result, document)) || !report_file.commit()) {
    tables::_OKNO_(rt,
                   std::string("Nie mozna zapisac ") + kErrorReport + ": " +
                       platform::problem_text(report_file.problem()),
                   0);
    return;
  }
  report::VIEW_DRUK(rt, steps, "", kErrorReport);
}

}  // namespace

report::StepTable merge_steps(JpkSession& doc, ReadSummary* last_read, const ReadPeriod* period) {
  report::StepTable steps;
  steps.add(
      "Czyt_XML_JPK", [&doc, last_read](platform::Runtime& rt, std::vector<std::string>& params) {
        ReadSummary summary = CZYT_XML_JPK(rt, doc, params.empty() ? std::string() : params[0]);
        if (last_read) *last_read = summary;
      });
  steps.add("Export_jpk_vat", [&doc, period](platform::Runtime& rt, std::vector<std::string>&) {
    EXPORT_JPK_VAT(rt, doc, period ? *period : ReadPeriod{});
  });
  return steps;
}

std::string output_path(std::string_view typed, bool* make_folder) {
  std::string folder(platform::trim_blanks(typed));
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  *make_folder = false;
  if (folder.empty()) return kDocumentName;
  if (folder.back() != ':') *make_folder = true;
  return folder + "\\" + kDocumentName;
}

void merge_run(platform::Runtime& rt, JpkSession& doc) {
  MergeSession session(doc);
  merge_run(rt, session);
}

void merge_run(platform::Runtime& rt, MergeSession& v) {
  const report::StepTable steps = merge_steps(v.doc, nullptr, &v.period);

  std::vector<std::string> listed;
  v.II = DBU_JPK(rt, &listed);
  if (v.II <= 1) return;
  protect_marked_files(rt, listed);
  rt.files.make_dir("ROB");
  // Without the work table nothing can be merged; its own message has said why.
  if (!TWORZ_JPK_DBF(rt)) return;
  rt.vars.PLIK = "ROB\\JPK_" + tables::STR2(rt.vars.STACJA) + ".XML";
  MergeChecks checks;
  const std::vector<ReadFile> read = read_marked_files(rt, v, listed, &checks);

  // A document missing rows that were read would pass every check and be filed as complete.
  for (const ReadFile& f : read) {
    if (!f.summary.write_failed) continue;
    tables::_OKNO_(
        rt,
        "Nie zapisano wszystkich wierszy pliku " + f.name + " - dokument nie zostanie utworzony",
        0);
    return;
  }
  // One window before the forms: the files the document lacks, and what looks like a
  // mistake in the choice of files. Neither changes the merge.
  const std::vector<std::string> left_out = files_left_out(read);
  const std::vector<std::string> findings = checks.findings();
  if (!left_out.empty() || !findings.empty()) {
    std::vector<std::string> lines;
    if (!left_out.empty()) lines.push_back("Pliki pominiete w dokumencie (w calosci lub czesci):");
    for (const std::string& l : left_out) lines.push_back("  " + l);
    if (!findings.empty()) lines.push_back("Mozliwe pomylki w wyborze plikow:");
    for (const std::string& l : findings) lines.push_back("  " + l);
    tables::_OKNO_LISTA(rt, "Sprawdz przed dalsza praca:", lines);
  }

  if (!INIT_FIRMA(rt, v.doc)) return;
  rt.files.make_dir("JPK_XML");
  if (!DANE_FIRMAJPK(rt)) return;
  rt.forms.clear_pending();

  // A folder where the document cannot be written (mistyped, read-only, full) does not cost
  // the merge: after the runner's message the prompt comes back with what was typed, until
  // the document is written or the user leaves the prompt with Esc.
  report::RunResult written;
  std::string folder = "C:\\JPK_VAT";
  for (bool first = true;; first = false) {
    rt.vars.PLIK = kDocumentName;
    if (!ask_output_folder(rt, v, folder) && !first) return;
    bool make_folder = false;
    rt.vars.PLIK = output_path(v.M_FOLDER, &make_folder);
    if (make_folder)
      rt.files.make_dir(
          rt.vars.PLIK.substr(0, rt.vars.PLIK.size() - std::string(kDocumentName).size() - 1));
    written = report::VIEW_DRUK(rt, steps, "Export_jpk_vat", rt.vars.PLIK);
    // A document that could not be written has been reported by the runner; announcing its
    // path would tell the user it is there.
    if (written.outcome != report::RunOutcome::kWriteFailed) break;
    folder = v.M_FOLDER;
  }
  if (!written.ok()) return;
  // Where the runner had to use a numbered name, that is where the document is.
  std::string final_message = written.file.empty() ? rt.vars.PLIK : written.file;
  if (!left_out.empty())
    final_message +=
        " - bez " + std::to_string(left_out.size()) + " plik" + (left_out.size() == 1 ? "u" : "ow");
  tables::_OKNO_(rt, final_message);
  check_document(rt, steps, written.file.empty() ? rt.vars.PLIK : written.file);
}

}  // namespace app
