// The merge run's folder prompt and its failure paths: what the user types decides where
// the document goes; a file that cannot be read, a company table held by another program
// and a folder that cannot be written are told plainly and never lose or invent rows.
#include <gtest/gtest.h>

#include "app/firma.h"
#include "app/merge_run.h"
#include "app/startup.h"
#include "platform/keys.h"
#include "platform/scripted_terminal.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_runtime.h"

using namespace testing_support;
namespace key = platform::key;
namespace fs = std::filesystem;

TEST(OutputPath, FromTheTypedFolder) {
  struct Case {
    const char* typed;
    const char* path;
    bool make_folder;
  } cases[] = {
      {"C:\\JPK_VAT          ", "C:\\JPK_VAT\\JPK_VAT.XML", true},
      {"                    ", "JPK_VAT.XML", false},
      {"\\                   ", "JPK_VAT.XML", false},
      {"D:                  ", "D:\\JPK_VAT.XML", false},
      {"C:\\DANE\\            ", "C:\\DANE\\JPK_VAT.XML", true},
      {"  C:\\A\\B  ", "C:\\A\\B\\JPK_VAT.XML", true},
  };
  for (const auto& c : cases) {
    bool make = !c.make_folder;
    EXPECT_EQ(app::output_path(c.typed, &make), c.path) << c.typed;
    EXPECT_EQ(make, c.make_folder) << c.typed;
  }
}

namespace {

// A folder with two source files (the second one bad when asked) and no company tables:
// the run creates them and the forms show them blank.
class MergeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fixtures_dir() / "e2e" / "sprzedaz_1.xml", t.file("a.xml"));
    fs::copy_file(fixtures_dir() / "e2e" / "SPRZEDAZ_2.XML", t.file("b.xml"));
    auto base = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(t.file("a.xml"), base);
    fs::last_write_time(t.file("b.xml"), base + std::chrono::hours(1));
  }
  // Marks both files and leaves both reading viewers.
  void select_and_read() { t.term.type({' ', key::kDown, ' ', key::kEsc, key::kEsc, key::kEsc}); }
  void confirm_forms() { t.term.type({key::kPgDn, key::kPgDn}); }
  // The forms are left blank here, so the written document does not pass the schema: the
  // errors' window waits for a key, then the error report is shown.
  void leave_schema_report() { t.term.type({' ', key::kEsc}); }
  // Types a folder at the prompt over the default (Ctrl+Y-free: Home then Del x20).
  void type_folder(const std::string& folder) {
    for (int i = 0; i < 20; ++i) t.term.type(key::kDel);
    t.term.type_text(folder);
    t.term.type(key::kEnter);
  }
  std::string document(const fs::path& p) { return fs::exists(p) ? read_file(p) : std::string(); }

  TestRuntime t;
};

}  // namespace

TEST_F(MergeRun, FolderTypedInLowerCaseIsUpperCasedAndCreatedOneLevelDeep) {
  select_and_read();
  confirm_forms();
  std::string final_message;
  type_folder("c:\\dane\\");
  t.term.type(key::kEsc);  // document viewer
  leave_schema_report();
  ASSERT_EQ(app::MAIN(t.rt), 0);
  EXPECT_EQ(t.rt.vars.PLIK, "C:\\DANE\\JPK_VAT.XML");
  const std::string doc = document(t.file("dane/jpk_vat.xml"));
  EXPECT_NE(doc.find("<tns:LiczbaWierszySprzedazy>5</tns:LiczbaWierszySprzedazy>"),
            std::string::npos);
}

TEST_F(MergeRun, BlankFolderWritesIntoTheCurrentFolder) {
  select_and_read();
  confirm_forms();
  type_folder("");
  t.term.type(key::kEsc);
  leave_schema_report();
  ASSERT_EQ(app::MAIN(t.rt), 0);
  EXPECT_TRUE(fs::exists(t.file("jpk_vat.xml")));
}

TEST_F(MergeRun, EscAtThePromptKeepsTheDefaultFolder) {
  select_and_read();
  confirm_forms();
  t.term.type_text("X:\\INNY");
  t.term.type(key::kEsc);
  t.term.type(key::kEsc);
  leave_schema_report();
  ASSERT_EQ(app::MAIN(t.rt), 0);
  EXPECT_TRUE(fs::exists(t.file("jpk_vat/jpk_vat.xml")));  // C: is the home folder here
}

TEST_F(MergeRun, TwoLevelsAreNotCreatedAndTheFailureIsToldNotAnnounced) {
  select_and_read();
  confirm_forms();
  type_folder("C:\\A\\B");
  std::string told;
  t.term.at_next_wait([&](const platform::Screen& s) { told = platform::message_window_text(s); });
  t.term.type(' ');  // the message waits for a key
  // The prompt comes back with what was typed; Esc there ends the run.
  std::string prompt;
  t.term.at_next_wait([&](const platform::Screen& s) { prompt = s.text(21, 25, 20); });
  t.term.type(key::kEsc);
  ASSERT_EQ(app::MAIN(t.rt), 0);
  EXPECT_FALSE(fs::exists(t.file("a")));
  EXPECT_NE(told.find("Nie mozna zapisac C:\\A\\B\\JPK_VAT.XML: brak folderu"), std::string::npos)
      << told;
  EXPECT_EQ(prompt, "C:\\A\\B              ");
  EXPECT_EQ(t.term.keys_left(), 0u);  // no viewer was shown for a document that is not there
  EXPECT_FALSE(t.term.showed("JPK_VAT.XML |"));  // and no path announced
}

TEST_F(MergeRun, AMistypedFolderCanBeCorrectedAtThePromptThatComesBack) {
  select_and_read();
  confirm_forms();
  type_folder("C:\\A\\B");
  t.term.type(' ');  // the message
  type_folder("C:\\A");
  t.term.type(key::kEsc);  // the document viewer
  leave_schema_report();
  ASSERT_EQ(app::MAIN(t.rt), 0);
  EXPECT_EQ(t.rt.vars.PLIK, "C:\\A\\JPK_VAT.XML");
  EXPECT_NE(document(t.file("a/jpk_vat.xml")).find("<tns:LiczbaWierszySprzedazy>5<"),
            std::string::npos);
  EXPECT_EQ(t.term.keys_left(), 0u);
}

TEST_F(MergeRun, AMarkedFileThatCannotBeReadIsToldAndTheOtherIsMerged) {
  // a.xml is listed and marked, then goes away before it is read.
  t.term.type({' ', key::kDown, ' '});
  t.term.at_next_wait([&](const platform::Screen&) { fs::remove(t.file("a.xml")); });
  t.term.type(key::kEsc);
  t.term.type(key::kEsc);  // the reading report of a.xml (only the form feed)
  t.term.type(key::kEsc);  // the reading report of b.xml
  // One window names the file left out before the forms, and waits for a key.
  std::string left_out;
  t.term.at_next_wait([&](const platform::Screen& s) { left_out = s.dump_utf8(); });
  t.term.type(' ');
  confirm_forms();
  t.term.type(key::kEnter);
  t.term.type(key::kEsc);
  leave_schema_report();
  ASSERT_EQ(app::MAIN(t.rt), 0);
  EXPECT_TRUE(t.term.showed("Problem z czytaniem a.xml"));
  EXPECT_NE(left_out.find("Pliki pominiete w dokumencie"), std::string::npos) << left_out;
  EXPECT_NE(left_out.find("a.xml - nie mozna otworzyc"), std::string::npos) << left_out;
  EXPECT_EQ(left_out.find("b.xml -"), std::string::npos) << left_out;
  EXPECT_TRUE(t.term.showed("JPK_VAT.XML - bez 1 pliku"));
  const std::string doc = document(t.file("jpk_vat/jpk_vat.xml"));
  EXPECT_NE(doc.find("<tns:LiczbaWierszySprzedazy>2</tns:LiczbaWierszySprzedazy>"),
            std::string::npos);
}

TEST_F(MergeRun, ACompanyTableHeldByAnotherProgramEndsTheRunWithAMessage) {
  ASSERT_TRUE(app::TWORZ_FIRMA(t.rt));
  platform::dbf::OpenStatus status;
  std::string err;
  auto holder =
      platform::dbf::Table::open(t.rt.files.resolve("firma.dbf"), platform::dbf::Mode::kExclusive,
                                 t.rt.today(), &status, &err);
  ASSERT_NE(holder, nullptr);
  select_and_read();
  std::string told;
  t.term.at_next_wait([&](const platform::Screen& s) { told = platform::message_window_text(s); });
  t.term.type(' ');
  ASSERT_EQ(app::MAIN(t.rt), 0);
  EXPECT_NE(told.find("firma.dbf niedostepny: w uzyciu"), std::string::npos) << told;
  EXPECT_EQ(t.term.keys_left(), 0u);
  EXPECT_FALSE(fs::exists(t.file("jpk_vat/jpk_vat.xml")));
}

TEST_F(MergeRun, OneMarkedFileEndsTheRunAfterTheSelection) {
  t.term.type({' ', key::kEsc});
  ASSERT_EQ(app::MAIN(t.rt), 0);
  EXPECT_FALSE(fs::exists(t.file("jpk_rob")));
  EXPECT_FALSE(fs::exists(t.file("firma.dbf")));
}

TEST_F(MergeRun, RowsThatCouldNotBeStoredEndTheRunWithoutADocument) {
  t.term.type({' ', key::kDown, ' ', key::kEsc});
  // The first file's report; the second file's message and report; the run's own message.
  t.term.type({key::kEsc, key::kEsc, key::kEsc, key::kEsc});
  {
    // The work table's third row does not fit; the reading reports do.
    FileSizeLimit full_disk(4500);
    ASSERT_EQ(app::MAIN(t.rt), 0);
  }
  EXPECT_TRUE(t.term.showed("blad zapisu wierszy"));
  EXPECT_TRUE(t.term.showed("dokument nie zostanie utworzony"));
  EXPECT_FALSE(t.term.showed("EDYCJA DANYCH O FIRMIE"));
  EXPECT_FALSE(fs::exists(t.file("jpk_vat/jpk_vat.xml")));
  EXPECT_FALSE(fs::exists(t.file("firma.dbf")));  // the run ended before the forms
  EXPECT_EQ(t.term.keys_left(), 0u);
}

TEST_F(MergeRun, LongAndPolishNamesAreReadByTheirFullName) {
  const std::string long_name = std::string(70, 'd') + ".xml";
  const std::string polish = "sprzeda\xC5\xBC.XML";
  fs::rename(t.file("a.xml"), t.dir.path() / long_name);
  fs::rename(t.file("b.xml"), t.dir.path() / polish);
  std::vector<std::string> rows;
  t.term.at_next_wait([&](const platform::Screen& s) {
    for (int r = 2; r < 4; ++r) rows.push_back(s.text(r));
  });
  t.term.type({' ', key::kDown, ' ', key::kEsc, key::kEsc, key::kEsc});
  confirm_forms();
  t.term.type(key::kEnter);
  t.term.type(key::kEsc);
  leave_schema_report();
  ASSERT_EQ(app::MAIN(t.rt), 0);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[1].find("sprzeda\xBE.XML"), std::string::npos) << rows[1];  // its letter shown
  const std::string doc = document(t.file("jpk_vat/jpk_vat.xml"));
  EXPECT_NE(doc.find("<tns:LiczbaWierszySprzedazy>5</tns:LiczbaWierszySprzedazy>"),
            std::string::npos);
  EXPECT_FALSE(t.term.showed("Problem z czytaniem"));
}

TEST_F(MergeRun, ACompanyTableThatIsDamagedSaysSo) {
  write_file(t.file("firma.dbf"), "not a table at all, just text that is long enough");
  select_and_read();
  std::string told;
  t.term.at_next_wait([&](const platform::Screen& s) { told = platform::message_window_text(s); });
  t.term.type(' ');
  ASSERT_EQ(app::MAIN(t.rt), 0);
  EXPECT_NE(told.find("firma.dbf niedostepny: uszkodzony"), std::string::npos) << told;
  EXPECT_FALSE(fs::exists(t.file("jpk_vat/jpk_vat.xml")));
}

// Blank company data make a document the tax gateway would refuse: the program says so with
// the count and the first error, and lists every error in a report it shows.
TEST_F(MergeRun, ADocumentThatFailsTheSchemaIsToldWithItsErrors) {
  select_and_read();
  confirm_forms();
  t.term.type(key::kEnter);  // the default folder
  t.term.type(key::kEsc);    // the document viewer
  std::string window, report_viewer;
  t.term.at_next_wait([&](const platform::Screen& s) { window = s.dump_utf8(); });
  t.term.type(' ');
  t.term.at_next_wait([&](const platform::Screen& s) { report_viewer = s.text(24); });
  t.term.type(key::kEsc);
  ASSERT_EQ(app::MAIN(t.rt), 0);
  EXPECT_NE(window.find("Dokument niezgodny ze schematem:"), std::string::npos) << window;
  EXPECT_NE(window.find("Pierwszy: wiersz "), std::string::npos) << window;
  EXPECT_NE(report_viewer.find("ROB\\BLEDY_01.TXT"), std::string::npos) << report_viewer;
  const std::string report = document(t.file("rob/bledy_01.txt"));
  EXPECT_NE(report.find("\r\n"), std::string::npos);
  EXPECT_FALSE(t.term.showed("Dokument zgodny ze schematem"));
}

// Probable mistakes in the choice of files are named in one window before the forms; the
// document is what it would have been without the window.
TEST_F(MergeRun, TheSameFileMarkedTwiceIsNamedAndTheDocumentIsUnchanged) {
  fs::copy_file(t.file("b.xml"), t.file("c.xml"));
  fs::last_write_time(t.file("c.xml"),
                      fs::last_write_time(t.file("b.xml")) + std::chrono::hours(1));
  std::string window;
  t.term.type({' ', key::kDown, ' ', key::kDown, ' ', key::kEsc, key::kEsc, key::kEsc, key::kEsc});
  t.term.at_next_wait([&](const platform::Screen& s) { window = s.dump_utf8(); });
  t.term.type(' ');
  confirm_forms();
  t.term.type(key::kEnter);
  t.term.type(key::kEsc);
  leave_schema_report();
  ASSERT_EQ(app::MAIN(t.rt), 0);
  EXPECT_NE(window.find("Mozliwe pomylki w wyborze plikow:"), std::string::npos) << window;
  // Files of one day come in the order the date sort gives them.
  EXPECT_TRUE(window.find("Ten sam plik 2 razy: b.xml, c.xml") != std::string::npos ||
              window.find("Ten sam plik 2 razy: c.xml, b.xml") != std::string::npos)
      << window;
  const std::string doc = document(t.file("jpk_vat/jpk_vat.xml"));
  EXPECT_NE(doc.find("<tns:LiczbaWierszySprzedazy>7</tns:LiczbaWierszySprzedazy>"),
            std::string::npos);
}

// A source written by another program (a default namespace instead of "tns:") gives the rows
// the reader's own layout gives.
TEST_F(MergeRun, ASourceInAnotherLayoutIsReadToo) {
  std::string b = read_file(t.file("b.xml"));
  std::string other;
  for (size_t i = 0; i < b.size(); ++i) {
    if (b.compare(i, 4, "tns:") == 0) {
      i += 3;
      continue;
    }
    if (b.compare(i, 10, "xmlns:tns=") == 0) {
      other += "xmlns=";
      i += 9;
      continue;
    }
    other += b[i];
  }
  write_file(t.file("b.xml"), other);
  fs::last_write_time(t.file("b.xml"),
                      fs::last_write_time(t.file("a.xml")) + std::chrono::hours(1));
  select_and_read();
  confirm_forms();
  t.term.type(key::kEnter);
  t.term.type(key::kEsc);
  leave_schema_report();
  ASSERT_EQ(app::MAIN(t.rt), 0);
  EXPECT_FALSE(t.term.showed("brak wierszy sprzedazy"));
  const std::string doc = document(t.file("jpk_vat/jpk_vat.xml"));
  EXPECT_NE(doc.find("<tns:LiczbaWierszySprzedazy>5</tns:LiczbaWierszySprzedazy>"),
            std::string::npos)
      << doc.substr(0, 400);
}
