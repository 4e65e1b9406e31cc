// The schema check: the golden merged documents conform; documents broken in one value each
// give that value's line and element as the first error; the error report lists them; a
// missing schema folder or document is said as such and never taken for validity.
#include "app/schema_check.h"

#include <gtest/gtest.h>

#include "tests/support/skip_on_windows.h"
#include "tests/support/test_runtime.h"

using testing_support::fixtures_dir;
using testing_support::read_file;
using testing_support::schema_dir;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

std::string golden() {
  return read_file(fixtures_dir() / "merge" / "expected_jpk_vat.xml");
}

// The document with the first `from` replaced by `to`; the line of the change, from 1.
std::string broken(const std::string& from, const std::string& to, long* line) {
  // Works on a fresh copy of the golden text each call, so every broken document differs from the
  // fixture in exactly one value.
  std::string doc = golden();
  const size_t at = doc.find(from);
  // EXPECT rather than ASSERT, so a missing `from` is reported and the document comes back
  // unchanged with `*line` left as the caller set it.
  EXPECT_NE(at, std::string::npos) << from;
  if (at == std::string::npos) return doc;
  doc.replace(at, from.size(), to);
  *line = 1 + static_cast<long>(std::count(doc.begin(), doc.begin() + at, '\n'));
  return doc;
}

}  // namespace

// Both golden documents must pass with no errors and the single one-line summary.
TEST(SchemaCheck, GoldenDocumentsConform) {
  SKIP_ON_WINDOWS("the Windows build has no libxml2");
  for (const char* doc : {"merge/expected_jpk_vat.xml", "e2e/expected_jpk_vat.xml"}) {
    const app::SchemaResult r = app::validate_jpk_document(fixtures_dir() / doc, schema_dir());
    EXPECT_EQ(r.status, app::SchemaStatus::kValid) << doc << ": " << r.detail;
    EXPECT_EQ(r.error_count, 0) << doc;
    // Streams the first error's message to show why a conforming document was rejected.
    EXPECT_TRUE(r.errors.empty()) << doc << ": " << r.errors.front().message;
    EXPECT_EQ(app::schema_message_lines(r),
              std::vector<std::string>{"Dokument zgodny ze schematem"});
  }
}

// Each case changes one value. The first error must then point at that value's line and local
// element name, and its message must contain `in_message`. For emptied values the text checked is
// the element name, since no value is left to quote.
TEST(SchemaCheck, OneBrokenValueGivesItsLineAndElement) {
  SKIP_ON_WINDOWS("the Windows build has no libxml2");
  struct Case {
    const char* what;
    const char* from;
    const char* to;
    const char* element;
    const char* in_message;
  } cases[] = {
      {"13-digit REGON", "<etd:REGON>123456789<", "<etd:REGON>1234567890123<", "REGON",
       "1234567890123"},
      {"unknown office code", "<tns:KodUrzedu>1206<", "<tns:KodUrzedu>9999<", "KodUrzedu", "9999"},
      {"NIP starting with 0", "<etd:NIP>5261040828<", "<etd:NIP>0261040828<", "NIP", "0261040828"},
      {"NIP of 9 digits", "<etd:NIP>5261040828<", "<etd:NIP>526104082<", "NIP", "526104082"},
      {"empty document number", "<tns:NrDokumentu>FA 2/08<", "<tns:NrDokumentu><", "NrDokumentu",
       "NrDokumentu"},
      {"empty period start", "<tns:DataOd>2016-08-01<", "<tns:DataOd><", "DataOd", "DataOd"},
      {"row number twice", "<tns:LpSprzedazy>2<", "<tns:LpSprzedazy>1<", "LpSprzedazy",
       "Duplicate key-sequence ['1'] in unique identity-constraint 'klucz_LpSprzedaz'"},
      {"row number twice, written otherwise", "<tns:LpSprzedazy>2<", "<tns:LpSprzedazy> +001 <",
       "LpSprzedazy", "Duplicate key-sequence ['+001']"},
  };
  // One folder serves all cases: doc.xml is overwritten for each of them.
  TempDir dir;
  for (const Case& c : cases) {
    // Reset per case so a line from the previous case cannot leak in when `from` is not found.
    long line = 0;
    const auto path = write_file(dir.path() / "doc.xml", broken(c.from, c.to, &line));
    const app::SchemaResult r = app::validate_jpk_document(path, schema_dir());
    // ASSERT inside the loop ends the whole test at the first case that is not reported invalid,
    // because later checks read errors.front().
    ASSERT_EQ(r.status, app::SchemaStatus::kInvalid) << c.what;
    ASSERT_FALSE(r.errors.empty()) << c.what;
    // With a single broken value the kept errors are all the errors, so the count and the list
    // size must agree.
    EXPECT_EQ(r.error_count, static_cast<long>(r.errors.size())) << c.what;
    EXPECT_EQ(r.errors.front().line, line) << c.what;
    EXPECT_EQ(r.errors.front().element, c.element) << c.what;
    EXPECT_NE(r.errors.front().message.find(c.in_message), std::string::npos)
        << c.what << ": " << r.errors.front().message;
    // Element names in messages must appear without a namespace URI in braces.
    EXPECT_EQ(r.errors.front().message.find("{http"), std::string::npos)
        << r.errors.front().message;
    // The second summary line names the first error. at(1) throws if the summary has fewer than
    // two lines.
    EXPECT_EQ(app::schema_message_lines(r).at(1),
              "Pierwszy: wiersz " + std::to_string(line) + ", element " + c.element)
        << c.what;
  }
}

// Three values broken in one document must give three errors in a fixed order, a two-line summary,
// and a CR LF report that lists each error with its line and element.
TEST(SchemaCheck, EveryErrorIsCountedAndTheReportListsThem) {
  SKIP_ON_WINDOWS("the Windows build has no libxml2");
  long regon_line = 0, office_line = 0, nip_line = 0;
  std::string doc = broken("<etd:REGON>123456789<", "<etd:REGON>1234567890123<", &regon_line);
  // Repeats broken() on the running document. None of the replacement texts holds a newline, so
  // the line found for each earlier change stays correct. ASSERT here only leaves the lambda.
  const auto replace = [&](const std::string& from, const std::string& to, long* line) {
    const size_t at = doc.find(from);
    ASSERT_NE(at, std::string::npos);
    doc.replace(at, from.size(), to);
    *line = 1 + static_cast<long>(std::count(doc.begin(), doc.begin() + at, '\n'));
  };
  replace("<tns:KodUrzedu>1206<", "<tns:KodUrzedu>9999<", &office_line);
  replace("<etd:NIP>5261040828<", "<etd:NIP>0261040828<", &nip_line);
  TempDir dir;
  const auto path = write_file(dir.path() / "jpk_vat.xml", doc);
  const app::SchemaResult r = app::validate_jpk_document(path, schema_dir());
  ASSERT_EQ(r.status, app::SchemaStatus::kInvalid);
  ASSERT_EQ(r.error_count, 3);
  // The order pinned here is KodUrzedu, then NIP, then REGON, whatever order the changes were made
  // in.
  EXPECT_EQ(r.errors[0].line, office_line);
  EXPECT_EQ(r.errors[1].line, nip_line);
  EXPECT_EQ(r.errors[2].line, regon_line);
  // The hard-coded 11 must equal office_line, because the summary names the first error.
  EXPECT_EQ(app::schema_message_lines(r),
            (std::vector<std::string>{"Dokument niezgodny ze schematem: 3 bledy",
                                      "Pierwszy: wiersz 11, element KodUrzedu"}));

  // The path is passed as shown to the user and is only printed, never opened.
  const std::string report = app::schema_report_text(r, "C:\\JPK_VAT\\JPK_VAT.XML");
  EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
  // Every LF must follow a CR and every CR must precede an LF, so the report never mixes line
  // ends.
  for (size_t i = 0; i < report.size(); ++i) {
    if (report[i] == '\n') {
      EXPECT_EQ(report[i - 1], '\r') << "bare LF at " << i;
    }
    if (report[i] == '\r') {
      EXPECT_EQ(report[i + 1], '\n') << "bare CR at " << i;
    }
  }
  // Each expected piece except the first starts with CR LF, so it must open a line of its own
  // rather than sit inside another one.
  for (const std::string& want :
       {std::string("Dokument: C:\\JPK_VAT\\JPK_VAT.XML\r\n"),
        std::string("\r\nDokument niezgodny ze schematem: 3 bledy\r\n"),
        "\r\n1. wiersz " + std::to_string(office_line) + ", element KodUrzedu\r\n",
        "\r\n2. wiersz " + std::to_string(nip_line) + ", element NIP\r\n",
        "\r\n3. wiersz " + std::to_string(regon_line) + ", element REGON\r\n"})
    EXPECT_NE(report.find(want), std::string::npos) << want << "\n" << report;
  // The broken values themselves must reach the report through the error messages.
  for (const std::string& line_text : {std::string("9999"), std::string("0261040828")})
    EXPECT_NE(report.find(line_text), std::string::npos) << line_text;
  // The written file must hold exactly the text schema_report_text built. A target inside a folder
  // that does not exist makes the write return false.
  ASSERT_TRUE(app::write_schema_report(dir.path() / "bledy_01.txt", r, "C:\\JPK_VAT\\JPK_VAT.XML"));
  EXPECT_EQ(read_file(dir.path() / "bledy_01.txt"), report);
  EXPECT_FALSE(app::write_schema_report(dir.path() / "no" / "bledy_01.txt", r, "x"));
}

// Two rows given the same 12-digit number must be caught as duplicates, and a third large number
// must not collide with them. Afterwards, renumbering the rows must make the document valid again.
TEST(SchemaCheck, RowNumbersAreUniqueWhateverTheirSize) {
  SKIP_ON_WINDOWS("the Windows build has no libxml2");
  long line = 0;
  std::string doc = broken("<tns:LpSprzedazy>1<", "<tns:LpSprzedazy>123456789012<", &line);
  // 19 is the length of "<tns:LpSprzedazy>2<", including the '<' of the closing tag, which the new
  // text supplies again.
  doc = doc.replace(doc.find("<tns:LpSprzedazy>2<"), 19, "<tns:LpSprzedazy>123456789012<");
  doc = doc.replace(doc.find("<tns:LpSprzedazy>3<"), 19, "<tns:LpSprzedazy>4194304<");
  TempDir dir;
  app::SchemaResult r =
      app::validate_jpk_document(write_file(dir.path() / "doc.xml", doc), schema_dir());
  ASSERT_EQ(r.error_count, 1);
  EXPECT_EQ(r.errors[0].line, 40);
  EXPECT_NE(r.errors[0].message.find("['123456789012']"), std::string::npos);
  // Renumbered 1, 2, 3 ... again: valid.
  for (int n = 1; n <= 7; ++n) {
    const std::string open = "<tns:LpSprzedazy>";
    size_t at = 0;
    // Skips past the n-th opening tag, so `at` is where that row's number begins. The number ends
    // at the next '<'.
    for (int k = 0; k < n; ++k) at = doc.find(open, at) + open.size();
    // Writes n over the first seven rows' numbers, so the 12-digit and the large values are gone
    // and every number is unique.
    doc.replace(at, doc.find('<', at) - at, std::to_string(n));
  }
  r = app::validate_jpk_document(write_file(dir.path() / "doc.xml", doc), schema_dir());
  EXPECT_TRUE(r.valid()) << (r.errors.empty() ? r.detail : r.errors[0].message);
}

// The kept list stops at kMaxSchemaErrors, but error_count goes on counting. The report then says
// how many of them it shows.
TEST(SchemaCheck, ErrorsBeyondTheKeptOnesAreCounted) {
  SKIP_ON_WINDOWS("the Windows build has no libxml2");
  // 150 rows without their document number: 150 errors, 100 kept.
  const std::string doc = golden();
  // The searches include the two-space indent of the fixture. Everything from the first sales row
  // up to the control element is replaced by the 150 generated rows.
  const size_t rows_at = doc.find("  <tns:SprzedazWiersz");
  const size_t ctrl_at = doc.find("  <tns:SprzedazCtrl>");
  std::string rows;
  for (int i = 1; i <= 150; ++i)
    rows += "  <tns:SprzedazWiersz typ=\"G\">\r\n    <tns:LpSprzedazy>" + std::to_string(i) +
            "</tns:LpSprzedazy>\r\n    <tns:DataWystawienia>2016-08-01</tns:DataWystawienia>\r\n"
            "  </tns:SprzedazWiersz>\r\n";
  TempDir dir;
  const auto path =
      write_file(dir.path() / "doc.xml", doc.substr(0, rows_at) + rows + doc.substr(ctrl_at));
  const app::SchemaResult r = app::validate_jpk_document(path, schema_dir());
  EXPECT_EQ(r.status, app::SchemaStatus::kInvalid);
  EXPECT_EQ(r.error_count, 150);
  EXPECT_EQ(r.errors.size(), app::kMaxSchemaErrors);
  // The report's note gives 100 as the kept count, so this line and kMaxSchemaErrors must change
  // together.
  EXPECT_NE(app::schema_report_text(r, "x").find("(pokazano 100 z 150 bledow)\r\n"),
            std::string::npos);
}

// A file that exists but is empty, truncated or of another root is reported as invalid with at
// least one error. It is not treated as unreadable or as having no schema.
TEST(SchemaCheck, NotWellFormedOrEmptyDocumentsAreNotValid) {
  SKIP_ON_WINDOWS("the Windows build has no libxml2");
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"cut in the middle", golden().substr(0, 2000)},
      {"another root", "<?xml version=\"1.0\"?>\r\n<JPK/>\r\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const auto path = write_file(dir.path() / "doc.xml", c.bytes);
    const app::SchemaResult r = app::validate_jpk_document(path, schema_dir());
    EXPECT_EQ(r.status, app::SchemaStatus::kInvalid) << c.what;
    EXPECT_GE(r.error_count, 1) << c.what;
    EXPECT_FALSE(r.errors.empty()) << c.what;
  }
}

// Both an empty path and an empty folder mean no schema. Such a result is never valid, and its
// summary and report say the check was not made.
TEST(SchemaCheck, MissingSchemaOrDocumentIsSaidAsSuch) {
  SKIP_ON_WINDOWS("the Windows build has no libxml2");
  TempDir empty;
  const auto doc = fixtures_dir() / "merge" / "expected_jpk_vat.xml";
  for (const std::filesystem::path& dir : {std::filesystem::path(), empty.path()}) {
    const app::SchemaResult r = app::validate_jpk_document(doc, dir);
    EXPECT_EQ(r.status, app::SchemaStatus::kNoSchema) << dir;
    EXPECT_FALSE(r.valid());
    EXPECT_EQ(app::schema_message_lines(r),
              std::vector<std::string>{"Brak schematu JPK_VAT - nie sprawdzono"});
    EXPECT_NE(app::schema_report_text(r, "JPK_VAT.XML").find("Brak schematu"), std::string::npos);
  }
  // A schema folder whose imports are missing does not compile: no network is tried instead.
  TempDir partial;
  // Only the main schema file is copied, so its imports cannot be resolved. The result is
  // kNoSchema with a non-empty detail.
  std::filesystem::copy_file(schema_dir() / app::kSchemaMainFile,
                             partial.path() / app::kSchemaMainFile);
  const app::SchemaResult r = app::validate_jpk_document(doc, partial.path());
  EXPECT_EQ(r.status, app::SchemaStatus::kNoSchema);
  EXPECT_FALSE(r.detail.empty());

  // A document path that does not exist gives kUnreadable, which is also not valid.
  const app::SchemaResult none =
      app::validate_jpk_document(empty.path() / "none.xml", schema_dir());
  EXPECT_EQ(none.status, app::SchemaStatus::kUnreadable);
  EXPECT_FALSE(none.valid());
}

// The lookup tries the environment variable first, then the installed folder beside the
// executable's bin folder, then the source tree.
TEST(SchemaCheck, SchemaFolderIsFoundInOrder) {
  TempDir root;
  const auto installed = root.path() / "share" / "spajak" / "jpk-schema";
  std::filesystem::create_directories(installed);
  // Only the main file's presence matters for finding the folder, so "<x/>" is enough here.
  write_file(installed / app::kSchemaMainFile, "<x/>");
  const auto exe = root.path() / "bin" / "spajak";
  // The environment wins, also when its folder lacks the schema.
  EXPECT_EQ(app::find_schema_dir({{"SPAJAK_SCHEMA_DIR", schema_dir().string()}}, exe),
            schema_dir());
  // The variable points to a folder that does not exist, and the lookup gives an empty path
  // without falling back to the other places.
  EXPECT_EQ(app::find_schema_dir({{"SPAJAK_SCHEMA_DIR", (root.path() / "x").string()}}, exe),
            std::filesystem::path());
  // The executable sits in root/bin, so the installed copy is found through its parent and
  // returned lexically normalised.
  EXPECT_EQ(app::find_schema_dir({}, exe), installed.lexically_normal());
  // Without an installed copy: the source tree's.
  EXPECT_EQ(app::find_schema_dir({}, root.path() / "a" / "b" / "spajak"), schema_dir());
}

// Polish plural forms: 1 takes one word; numbers ending in 2 to 4 take another, except those
// ending in 12 to 14; all others take a third. So 22 and 123 pair with 2, while 12, 14 and 112
// pair with 5.
TEST(SchemaCheck, CountWords) {
  const std::pair<long, const char*> cases[] = {
      {1, "1 blad"},       {2, "2 bledy"},    {4, "4 bledy"},   {5, "5 bledow"},
      {12, "12 bledow"},   {14, "14 bledow"}, {22, "22 bledy"}, {100, "100 bledow"},
      {112, "112 bledow"}, {123, "123 bledy"}};
  for (auto [n, want] : cases) EXPECT_EQ(app::error_count_text(n), want);
}
