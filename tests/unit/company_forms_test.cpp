// The company form and the filing data form on the scripted keyboard: layout, masks,
// conditions to leave, Esc, and what reaches the tables.
#include "app/company_forms.h"

#include <gtest/gtest.h>

#include "app/EXPORT.h"
#include "app/firma.h"
#include "app/startup.h"
#include "platform/cp852.h"
#include "platform/keys.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_runtime.h"

using namespace testing_support;
namespace key = platform::key;

namespace {

// Each test gets a fresh runtime whose fixed clock reads 2027-03-01 08:05:09. The session settings
// are applied and the session variables are created in doc before any form runs. The forms then
// read and write doc's J_USUN_PL and M_CEL.
class CompanyForm : public ::testing::Test {
 protected:
  void SetUp() override {
    app::apply_session_settings(t.rt);
    app::create_session_variables(t.rt, doc);
  }
  // The first record's field, read back from a fresh open of the table.
  std::string stored(const char* field) {
    // All tables are closed first so the form's own handle is released before the file is read
    // again. The fresh shared open then shows what reached the file, not what sits in an open work
    // area.
    t.rt.tables.close_all();
    platform::dbf::OpenStatus status;
    std::string err;
    auto table = platform::dbf::Table::open(
        t.rt.files.resolve("firma.dbf"), platform::dbf::Mode::kShared, t.rt.today(), &status, &err);
    // A marker string, instead of a failed assertion, lets the calling EXPECT_EQ show what was
    // read in its mismatch message.
    if (!table) return "<no table>";
    table->go_top();
    return table->get(std::string_view(field));
  }
  TestRuntime t{{2027, 3, 1, 8, 5, 9, 0}};
  app::JpkSession doc;
};

}  // namespace

// Keys are queued before the form runs and are replayed while it waits for input. The hook fires
// at the first wait, so the captured screen is the layout before any key is taken; Esc then leaves
// the form.
TEST_F(CompanyForm, ANewTableGetsOneBlankRecordAndTheFormShowsItsLayout) {
  std::string screen;
  t.term.at_next_wait([&](const platform::Screen& s) { screen = testing_support::screen_text(s); });
  t.term.type(key::kEsc);
  ASSERT_TRUE(app::INIT_FIRMA(t.rt, doc));
  EXPECT_EQ(screen, testing_support::screen_rows({
                        "                          EDYCJA DANYCH O FIRMIE",
                        "",
                        "  Nazwa firmy (1 wiersz):",
                        "              (2 wiersz):",
                        "              (3 wiersz):",
                        "  Kod pocztowy          :   -",
                        "  Miejscowosc           :",
                        "  Ulica                 :                          NIP:",
                        "  Telefon               :",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "  " + testing_support::repeated("─", 76),
                        "  Konwertowac polskie zn. [1,2] : 1",
                        "  1-Lat->UTF8,2-Maz->UTF8",
                        "",
                        "  Cel złożenia [1,2]: 1",
                        "      1-nowe zgłoszenie",
                        "      2-korekta",
                    }));
  EXPECT_TRUE(t.rt.screen.cursor_on());
  // The blank record made for a missing table takes BMR from the clock as month.two-digit year:
  // March 2027 gives "03.27". NODB stays blank at its full width of 30.
  EXPECT_EQ(stored("BMR"), "03.27");
  EXPECT_EQ(stored("NODB"), std::string(30, ' '));
}

TEST_F(CompanyForm, TypedValuesReachTheTableWithMasksApplied) {
  t.term.type_text("Firma A");
  t.term.type({key::kEnter, key::kEnter, key::kEnter});
  t.term.type_text("00a950");  // the letter cannot go into a digit position
  t.term.type(key::kEnter);
  t.term.type_text(platform::cp852::from_utf8("Łódź"));
  t.term.type({key::kEnter, key::kEnter});
  t.term.type_text("pl 123-456-78-90");
  t.term.type(key::kEnter);
  t.term.type_text("22 1");
  t.term.type(key::kEnter);
  t.term.type(key::kPgDn);
  ASSERT_TRUE(app::INIT_FIRMA(t.rt, doc));
  // NODB is 30 wide, so the 7 typed characters are followed by 23 blanks.
  EXPECT_EQ(stored("NODB"), "Firma A" + std::string(23, ' '));
  EXPECT_EQ(stored("KODB"), "00-950");
  EXPECT_EQ(stored("MODB").substr(0, 4), platform::cp852::from_utf8("Łódź"));
  // The NIP goes into REGON, which is 13 wide. "pl 123-456-78-90" is upper-cased and cut to its
  // first 13 characters.
  EXPECT_EQ(stored("REGON"), "PL 123-456-78");
  EXPECT_EQ(stored("TEL").substr(0, 4), "22 1");
}

TEST_F(CompanyForm, ConditionsKeepTheCursorInTheConversionAndPurposeFields) {
  // Eight Enters pass the eight entry fields above the line (three name lines, postcode, town,
  // street, NIP, phone) and reach the conversion option.
  for (int i = 0; i < 8; ++i) t.term.type(key::kEnter);
  t.term.type({key::kDel, '3', key::kEnter});  // refused: 3 is not an option
  std::string where;
  t.term.at_next_wait([&](const platform::Screen& s) { where = std::to_string(s.row()); });
  t.term.type({key::kHome, key::kDel, key::kEnter});  // a blank means no conversion
  t.term.type({key::kDel, '3', key::kEnter});         // refused
  t.term.type({key::kHome, key::kDel, '2', key::kEnter});
  ASSERT_TRUE(app::INIT_FIRMA(t.rt, doc));
  // Row 17 is the conversion line in the layout checked above, so the refused 3 left the cursor
  // there. The purpose field sits on row 20.
  EXPECT_EQ(where, "17");
  EXPECT_EQ(doc.J_USUN_PL, " ");
  EXPECT_EQ(doc.M_CEL, "2");
}

TEST_F(CompanyForm, EscWritesNothingButKeepsAConfirmedOption) {
  // The table is opened here and a name is committed, so ED_FIRMY runs on an already open table
  // with a known stored name.
  ASSERT_TRUE(app::open_company_table(t.rt));
  t.rt.tables.current()->put("NODB", "Stara nazwa");
  t.rt.tables.current()->commit();
  doc.J_USUN_PL = "2";
  t.term.type_text("Nowa");
  for (int i = 0; i < 8; ++i) t.term.type(key::kEnter);
  t.term.type({key::kDel, '2', key::kEnter});  // the option is confirmed
  t.term.type(key::kEsc);
  ASSERT_TRUE(app::ED_FIRMY(t.rt, doc));
  EXPECT_EQ(doc.J_USUN_PL, "2");
  EXPECT_EQ(doc.M_CEL, "1");  // always starts at 1
  // The name typed before Esc ("Nowa") never reaches the file.
  EXPECT_EQ(stored("NODB").substr(0, 11), "Stara nazwa");
}

// TWORZ_FIRMA makes a table with no records. INIT_FIRMA then appends a blank record whose BMR
// stays five blanks, unlike the "03.27" given to a newly created table.
TEST_F(CompanyForm, AnExistingTableWithoutRecordsGetsABlankOne) {
  ASSERT_TRUE(app::TWORZ_FIRMA(t.rt));
  t.term.type(key::kEsc);
  ASSERT_TRUE(app::INIT_FIRMA(t.rt, doc));
  EXPECT_EQ(stored("BMR"), "     ");
}

TEST(FilingForm, ANewTableShowsEightEmptyFieldsAndSavesWhatIsTyped) {
  // No fixture here: the filing form runs on a default runtime with no session variables.
  TestRuntime t;
  std::string screen;
  t.term.at_next_wait([&](const platform::Screen& s) { screen = testing_support::screen_text(s); });
  t.term.type_text("12345");  // the office code takes four characters
  t.term.type(key::kEnter);
  t.term.type_text("012345678");
  t.term.type(key::kPgDn);
  ASSERT_TRUE(app::DANE_FIRMAJPK(t.rt));
  EXPECT_EQ(screen, testing_support::screen_rows({
                        "",
                        "",
                        "",
                        "",
                        "",
                        "     Edycja danych do exportu plikow jpk",
                        "",
                        "     Kod urzedu  :",
                        "     Regon       :",
                        "     Wojewodztwo :",
                        "     Powiat      :",
                        "     Gmina       :",
                        "     Ulica       :",
                        "     Nr domu     :",
                        "     Poczta      :",
                    }));
  // After DANE_FIRMAJPK returns, the filing table is left open in work area 201, which is read
  // directly here.
  auto* table = t.rt.tables.slot(201);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->reccount(), 1);
  table->go_top();
  EXPECT_EQ(table->get("KOD_US"), "1234");
  // REGON is 20 wide: 9 typed digits and 11 blanks.
  EXPECT_EQ(table->get("REGON"), "012345678" + std::string(11, ' '));
}

TEST(FilingForm, EscWritesNothing) {
  TestRuntime t;
  app::JpkSession doc;
  ASSERT_TRUE(app::open_filing_table(t.rt));
  auto* table = t.rt.tables.current();
  // The value is written under a record lock and then unlocked. The tables are closed so the form
  // opens the file itself and finds "1471" already there.
  ASSERT_TRUE(table->lock_record());
  table->put("KOD_US", "1471");
  table->unlock();
  t.rt.tables.close_all();
  t.term.type_text("9999");
  t.term.type(key::kEsc);
  ASSERT_TRUE(app::DANE_FIRMAJPK(t.rt));
  table = t.rt.tables.slot(201);
  table->go_top();
  EXPECT_EQ(table->get("KOD_US"), "1471");
}

TEST_F(CompanyForm, ATypedOptionReplacesTheOneShown) {
  // Unlike the earlier test, no Del comes first: a typed digit over the shown 1 replaces it in
  // both option fields.
  for (int i = 0; i < 8; ++i) t.term.type(key::kEnter);
  t.term.type({'2', key::kEnter, '2', key::kEnter});
  ASSERT_TRUE(app::INIT_FIRMA(t.rt, doc));
  EXPECT_EQ(doc.J_USUN_PL, "2");
  EXPECT_EQ(doc.M_CEL, "2");
}
