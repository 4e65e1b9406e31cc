// FIRMA.DBF and FIRMAJPK.DBF: their layouts, read back by an independent dBase reader, and
// opening them (created when missing, with one blank first record).
#include <gtest/gtest.h>

#include "app/EXPORT.h"
#include "app/firma.h"
#include "app/startup.h"
#include "tests/support/test_runtime.h"

using testing_support::run_command;
using testing_support::TestRuntime;

namespace {

// The comparison with python3-dbf depends on this absolute interpreter path.
constexpr const char* kPython = "/usr/bin/python3";

bool have_python_dbf() {
  // Exit status 0 only when the dbf module can be imported, which lets the tests that need it skip
  // instead of fail.
  return run_command(std::string(kPython) + " -c 'import dbf'") == 0;
}

// "fields records record_length" then one "NAME TYPE LENGTH DECIMALS" per field, as
// python3-dbf reads the table.
std::string python_layout(const std::filesystem::path& table) {
  // The script prints the same format as layout_of. Names are upper-cased to match this reader,
  // and chr turns the numeric type code into its letter.
  const std::string script =
      "import dbf,sys\n"
      "t=dbf.Table(sys.argv[1]); t.open()\n"
      "print(len(t.field_names), len(t), t.record_length)\n"
      "for n in t.field_names:\n"
      "  i=t.field_info(n); print(n.upper(), chr(i.field_type), i.length, i.decimal)\n";
  // The script is written into the table's own temporary folder, so it goes away with the test's
  // files.
  const auto program = testing_support::write_file(table.parent_path() / "layout.py", script);
  std::string out;
  // EXPECT, not ASSERT, because the helper returns a value. The interpreter's output is streamed
  // on failure, and whatever was printed is still returned for comparison.
  EXPECT_EQ(run_command(std::string(kPython) + " " + program.string() + " " + table.string(), &out),
            0)
      << out;
  return out;
}

std::string layout_of(const platform::dbf::Table& t) {
  std::string out = std::to_string(t.field_count()) + " " + std::to_string(t.reccount()) + " ";
  // A dBase record length is 1 (the deletion flag byte) plus the field lengths. For FIRMAJPK:
  // 4+20+30+30+30+30+10+30+1 = 185, plus 1 gives 186.
  int length = 1;
  std::string fields;
  for (const auto& f : t.fields()) {
    length += f.length;
    fields += f.name + " " + f.type + " " + std::to_string(f.length) + " " +
              std::to_string(f.decimals) + "\n";
  }
  return out + std::to_string(length) + "\n" + fields;
}

}  // namespace

TEST(CompanyTables, CompanyTableLayout) {
  TestRuntime t;
  ASSERT_TRUE(app::TWORZ_FIRMA(t.rt));
  // Work area 5 is used so the file can be opened under a chosen alias and mode, independently of
  // the app's own slot constants.
  t.rt.tables.select(5);
  ASSERT_TRUE(t.rt.tables.use(t.file("firma.dbf"), "firma", platform::dbf::Mode::kShared));
  const auto& f = t.rt.tables.current()->fields();
  ASSERT_EQ(f.size(), 62u);
  // The header line "62 0 1209" means 62 fields, no records after TWORZ_FIRMA, and a record length
  // of 1209 (1208 bytes of fields plus the flag byte).
  EXPECT_EQ(layout_of(*t.rt.tables.current()).substr(0, 10), "62 0 1209\n");
  // The first 18 fields are checked in full. Later fields are spot-checked by index, including the
  // numeric fields with 15 digits and 2 decimals.
  const std::vector<platform::dbf::FieldDef> first = {
      {"ODB", 'C', 8, 0},    {"NODB", 'C', 30, 0},    {"NODB1", 'C', 30, 0}, {"NODB2", 'C', 30, 0},
      {"NODB3", 'C', 30, 0}, {"UODB", 'C', 25, 0},    {"KODB", 'C', 6, 0},   {"MODB", 'C', 18, 0},
      {"TEL", 'C', 25, 0},   {"NIP_KRAJ", 'C', 2, 0}, {"REGON", 'C', 13, 0}, {"BODB", 'C', 30, 0},
      {"NRBO", 'C', 40, 0},  {"NRKON", 'C', 16, 0},   {"OBWN", 'N', 15, 2},  {"DATA", 'D', 8, 0},
      {"POWN", 'N', 15, 2},  {"WYCIAGI", 'C', 30, 0}};
  EXPECT_EQ(std::vector<platform::dbf::FieldDef>(f.begin(), f.begin() + 18), first);
  EXPECT_EQ(f[39], (platform::dbf::FieldDef{"BODB4", 'C', 30, 0}));
  EXPECT_EQ(f[45], (platform::dbf::FieldDef{"WYCIAGI4", 'C', 30, 0}));
  EXPECT_EQ(f[47], (platform::dbf::FieldDef{"BMR", 'C', 5, 0}));
  EXPECT_EQ(f[54], (platform::dbf::FieldDef{"DYSPONENT", 'C', 16, 0}));
  EXPECT_EQ(f[60], (platform::dbf::FieldDef{"ST", 'C', 30, 0}));
  EXPECT_EQ(f[61], (platform::dbf::FieldDef{"HURT", 'C', 30, 0}));
}

TEST(CompanyTables, CompanyTableWithAnotherWidthOfSt) {
  TestRuntime t;
  // The second argument sets the width of ST at index 60, which is otherwise 30 as checked above.
  ASSERT_TRUE(app::TWORZ_FIRMA(t.rt, 40));
  t.rt.tables.select(5);
  ASSERT_TRUE(t.rt.tables.use(t.file("firma.dbf"), "firma", platform::dbf::Mode::kShared));
  EXPECT_EQ(t.rt.tables.current()->fields()[60], (platform::dbf::FieldDef{"ST", 'C', 40, 0}));
}

TEST(CompanyTables, FilingTableLayout) {
  TestRuntime t;
  app::JpkSession doc;
  app::create_session_variables(t.rt, doc);
  ASSERT_TRUE(app::TWORZ_FIRMAJPK(t.rt));
  t.rt.tables.select(5);
  ASSERT_TRUE(t.rt.tables.use(t.file("firmajpk.dbf"), "", platform::dbf::Mode::kShared));
  EXPECT_EQ(layout_of(*t.rt.tables.current()),
            "9 0 186\nKOD_US C 4 0\nREGON C 20 0\nWOJ C 30 0\nPOW C 30 0\nGMINA C 30 0\n"
            "ULICA C 30 0\nNR_DOMU C 10 0\nPOCZTA C 30 0\nX C 1 0\n");
}

TEST(CompanyTables, LayoutsReadByAnIndependentReader) {
  // Without the module the test is skipped, not failed, since it only adds an outside check of
  // what the C++ tests assert.
  if (!have_python_dbf()) GTEST_SKIP() << kPython << " cannot import dbf (python3-dbf)";
  TestRuntime t;
  app::JpkSession doc;
  app::create_session_variables(t.rt, doc);
  ASSERT_TRUE(app::TWORZ_FIRMA(t.rt));
  ASSERT_TRUE(app::TWORZ_FIRMAJPK(t.rt));
  for (const char* name : {"firma.dbf", "firmajpk.dbf"}) {
    const std::string independent = python_layout(t.file(name));
    t.rt.tables.select(5);
    ASSERT_TRUE(t.rt.tables.use(t.file(name), "", platform::dbf::Mode::kShared));
    EXPECT_EQ(independent, layout_of(*t.rt.tables.current())) << name;
    // The area is closed on each pass because both files are opened in work area 5 in turn.
    t.rt.tables.close();
  }
  // The header lines are also checked as python3-dbf reads them, so the counts do not rest on this
  // reader alone.
  EXPECT_EQ(python_layout(t.file("firma.dbf")).substr(0, 10), "62 0 1209\n");
  EXPECT_EQ(python_layout(t.file("firmajpk.dbf")).substr(0, 8), "9 0 186\n");
}

TEST(CompanyTables, MissingCompanyTableIsCreatedWithOneBlankRecord) {
  TestRuntime t({2027, 3, 1, 8, 0, 0, 0});
  ASSERT_TRUE(app::open_company_table(t.rt));
  // A created company table is left selected in its app slot, under the upper-case alias and
  // opened exclusively.
  EXPECT_EQ(t.rt.tables.selected(), app::kCompanyTableSlot);
  EXPECT_EQ(t.rt.tables.alias(), "FIRMA");
  auto* firma = t.rt.tables.current();
  EXPECT_EQ(firma->mode(), platform::dbf::Mode::kExclusive);
  ASSERT_EQ(firma->reccount(), 1);
  EXPECT_EQ(firma->recno(), 1);
  EXPECT_EQ(firma->get("BMR"), "03.27");
  EXPECT_EQ(firma->get("NODB"), std::string(30, ' '));
  t.rt.tables.close();
  // This is a plain return, not a skip, because the C++ checks above have already run.
  if (!have_python_dbf()) return;
  std::string out;
  EXPECT_EQ(run_command(std::string(kPython) +
                            " -c \"import dbf,sys; t=dbf.Table(sys.argv[1]); t.open(); "
                            "print(len(t), repr(t[0]['bmr']), repr(t[0]['nodb'].strip()))\" " +
                            t.file("firma.dbf").string(),
                        &out),
            0);
  // repr prints Python string literals, and the stripped NODB prints as ''.
  EXPECT_EQ(out, "1 '03.27' ''\n");
}

TEST(CompanyTables, ExistingCompanyTableIsOpenedOnItsFirstRecord) {
  TestRuntime t;
  ASSERT_TRUE(app::open_company_table(t.rt));
  t.rt.tables.current()->put("NODB", "Firma");
  // Record 2 is appended after the name is set on record 1. The check below shows the reopen goes
  // back to record 1 whatever record was current before.
  t.rt.tables.append_blank();
  t.rt.tables.close();
  ASSERT_TRUE(app::open_company_table(t.rt));
  EXPECT_EQ(t.rt.tables.current()->reccount(), 2);
  EXPECT_EQ(t.rt.tables.current()->recno(), 1);
  EXPECT_EQ(t.rt.tables.current()->get("NODB").substr(0, 5), "Firma");
}

TEST(CompanyTables, EmptyCompanyTableGetsABlankRecordWithoutBmr) {
  TestRuntime t;
  ASSERT_TRUE(app::TWORZ_FIRMA(t.rt));
  ASSERT_TRUE(app::open_company_table(t.rt));
  ASSERT_EQ(t.rt.tables.current()->reccount(), 1);
  // An existing empty table gets a blank record with BMR left as five blanks; only a newly created
  // one gets the date.
  EXPECT_EQ(t.rt.tables.current()->get("BMR"), "     ");
}

TEST(CompanyTables, CompanyTableHeldElsewhereIsNotOpened) {
  TestRuntime t;
  ASSERT_TRUE(app::TWORZ_FIRMA(t.rt));
  t.rt.tables.select(5);
  // The file is held exclusively in another work area and alias, so open_company_table reports
  // failure instead of opening it.
  ASSERT_TRUE(t.rt.tables.use(t.file("firma.dbf"), "inna", platform::dbf::Mode::kExclusive));
  EXPECT_FALSE(app::open_company_table(t.rt));
}

TEST(CompanyTables, MissingFilingTableIsCreatedSharedWithOneBlankRecord) {
  TestRuntime t;
  app::JpkSession doc;
  app::create_session_variables(t.rt, doc);
  ASSERT_TRUE(app::open_filing_table(t.rt));
  EXPECT_EQ(t.rt.tables.selected(), app::kFilingTableSlot);
  EXPECT_EQ(t.rt.tables.alias(), "FIRMAJPK");
  auto* filing = t.rt.tables.current();
  EXPECT_EQ(filing->mode(), platform::dbf::Mode::kShared);
  ASSERT_EQ(filing->reccount(), 1);
  EXPECT_EQ(filing->recno(), 1);
  // The filing table is shared, so the record lock taken to append the blank record must be
  // released after the append.
  EXPECT_FALSE(filing->is_locked());  // the lock the append took is given back
  EXPECT_EQ(filing->get("KOD_US"), "    ");
}

TEST(CompanyTables, FilingTableWithValuesKeepsThemAndGetsNoNewRecord) {
  TestRuntime t;
  app::JpkSession doc;
  app::create_session_variables(t.rt, doc);
  ASSERT_TRUE(app::open_filing_table(t.rt));
  auto* filing = t.rt.tables.current();
  ASSERT_TRUE(filing->lock_record());
  filing->put("KOD_US", "1206");
  filing->unlock();
  t.rt.tables.close();
  ASSERT_TRUE(app::open_filing_table(t.rt));
  // A table that already has a record gets no extra blank one when opened again.
  EXPECT_EQ(t.rt.tables.current()->reccount(), 1);
  EXPECT_EQ(t.rt.tables.current()->get("KOD_US"), "1206");
}
