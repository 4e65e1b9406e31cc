// Whole-merge test folders.
#include "tests/support/merge_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>

#include "app/EXPORT.h"
#include "app/firma.h"
#include "platform/cp852.h"
#include "tests/support/test_runtime.h"
#include "tests/support/tmux_session.h"

namespace fs = std::filesystem;

namespace testing_support {

// Prepares the folder for a whole-merge end-to-end test and drives the program's screens in that
// test. prepare_merge_folder copies two source files, dates them one day apart and fills the
// company and filing tables through the runtime, as a user would have left them. mark_both_files
// and then reach_folder_prompt run in that order against one TmuxSession, since the second begins
// in the first reading viewer; each step waits for a known screen text before sending the next key
// and prints the screen when the wait fails. validate_jpk checks the output against the schema
// folder, and without_generation_time empties the one field that differs between two runs.
void prepare_merge_folder(platform::Runtime& rt) {
  const fs::path dir = rt.files.work_dir();
  fs::copy_file(fixtures_dir() / "e2e" / "sprzedaz_1.xml", dir / "sprzedaz_1.xml");
  fs::copy_file(fixtures_dir() / "e2e" / "SPRZEDAZ_2.XML", dir / "SPRZEDAZ_2.XML");
  // Both times count back from now, 48 and 24 hours, so sprzedaz_1.xml is the older file by
  // exactly one day.
  auto base = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(dir / "sprzedaz_1.xml", base);
  fs::last_write_time(dir / "SPRZEDAZ_2.XML", base + std::chrono::hours(24));

  ASSERT_TRUE(app::open_company_table(rt));
  auto* firma = rt.tables.current();
  // The values with Polish letters go through cp852::from_utf8, so those fields hold CP852 bytes;
  // the ASCII values are stored as written.
  const std::pair<const char*, std::string> company[] = {
      {"NODB", platform::cp852::from_utf8("Biuro Rachunkowe Łącki")},
      {"NODB1", "i Wspolnicy"},
      {"NODB2", "sp. j."},
      {"KODB", "30-001"},
      {"MODB", platform::cp852::from_utf8("Kraków")},
      {"UODB", "Rynek 1"},
      {"REGON", "526-104-08-28"},
      {"TEL", "12 345 67 89"}};
  for (const auto& [field, value] : company)
    ASSERT_TRUE(firma->put(std::string_view(field), value));
  // The company record is committed and its table closed before the filing table is opened and
  // becomes current().
  firma->commit();
  rt.tables.close();
  ASSERT_TRUE(app::open_filing_table(rt));
  auto* filing = rt.tables.current();
  // The filing record is locked around its puts and unlocked after; close_all then closes every
  // open table.
  ASSERT_TRUE(filing->lock_record());
  const std::pair<const char*, const char*> data[] = {
      {"KOD_US", "1207"},  {"REGON", "012345678"}, {"WOJ", "malopolskie"}, {"POW", "Krakow"},
      {"GMINA", "Krakow"}, {"ULICA", "Rynek"},     {"NR_DOMU", "1"},       {"POCZTA", "Krakow"}};
  for (const auto& [field, value] : data) ASSERT_TRUE(filing->put(std::string_view(field), value));
  filing->unlock();
  rt.tables.close_all();
}

// Returns xmllint's exit status through run_command (0 when valid, -1 when it cannot be run), with
// stdout and stderr together in output; XML_CATALOG_FILES lets the schema's imports resolve from
// the local catalog under --nonet.
int validate_jpk(const fs::path& doc, std::string* output) {
  const fs::path schema = schema_dir();
  return run_command("XML_CATALOG_FILES=" + (schema / "catalog.xml").string() +
                         " xmllint --nonet --noout --schema '" +
                         (schema / "Schemat_JPK_VAT(1)_v1-0.xsd").string() + "' '" + doc.string() +
                         "'",
                     output);
}

// Only the text between the first opening and first closing tag goes; the empty tags stay. With
// either tag missing, or the close before the open, the document comes back unchanged.
std::string without_generation_time(std::string doc) {
  const std::string open = "<tns:DataWytworzeniaJPK>", close = "</tns:DataWytworzeniaJPK>";
  size_t a = doc.find(open), b = doc.find(close);
  if (a != std::string::npos && b != std::string::npos && b > a)
    doc.erase(a + open.size(), b - a - open.size());
  return doc;
}

void mark_both_files(TmuxSession& tmux) {
  ASSERT_TRUE(tmux.wait_for_text("SPAJAK plikow JPK_VAT")) << tmux.screen();
  // Space marks the first file, Down moves to the second, Space marks it; the count of 2 confirms
  // both before Escape leaves the list.
  for (const char* k : {"Space", "Down", "Space"}) tmux.send(k);
  ASSERT_TRUE(tmux.wait_for_text("ilosc pozycji: 2")) << tmux.screen();
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for_text("2026-12-01T09:00:00")) << tmux.screen();
}

void reach_folder_prompt(TmuxSession& tmux,
                         const std::function<void(const std::string&)>& company_form) {
  // One Escape leaves each of the two reading viewers; the second viewer's text is awaited before
  // the company form.
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for_text("2026-12-02T10:30:00")) << tmux.screen();
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for_text("EDYCJA DANYCH O FIRMIE")) << tmux.screen();
  if (company_form) company_form(tmux.screen());
  // Each NPage confirms one form: first the company form, then the export form, which leads to the
  // folder prompt.
  tmux.send("NPage");
  ASSERT_TRUE(tmux.wait_for_text("Edycja danych do exportu plikow jpk")) << tmux.screen();
  tmux.send("NPage");
  ASSERT_TRUE(tmux.wait_for_text("zapisac w folderze:")) << tmux.screen();
}

}  // namespace testing_support
