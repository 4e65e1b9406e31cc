// The merge work table and the row buffer: layout, creation anew, clearing, appending,
// renumbering and cutting values to their fields without breaking the text.
#include "app/jpk_dbf.h"

#include <gtest/gtest.h>

#include <random>

#include "app/startup.h"
#include "lib/tables/_fun3.h"
#include "tests/support/test_runtime.h"

using testing_support::TestRuntime;

namespace {

// Fixture with a fresh test runtime whose session variables are built first and the row buffer
// second, the same order every fixture here uses. It does not create the work table, so each test
// calls TWORZ_JPK_DBF itself, and AppendFailsWhenTheTableIsNotOpen relies on that.
struct WorkTable {
  WorkTable() {
    app::create_session_variables(t.rt, doc);
    app::create_row_buffer(doc);
  }
  // The result of find is dereferenced without a check, so the name must be a member of the row
  // buffer.
  std::string& member(const char* name) { return *doc.row.find(name); }
  // Dereferences the work table's slot, so this is only valid after TWORZ_JPK_DBF has succeeded.
  platform::dbf::Table& table() { return *t.rt.tables.slot(app::kJpkSlot); }
  // Moves the record pointer and then reads the field untrimmed, so the padding up to the field
  // width is part of every compared value.
  std::string field(long recno, const char* name) {
    table().go(recno);
    return table().get(std::string_view(name));
  }
  TestRuntime t;
  app::JpkSession doc;
};

}  // namespace

TEST(JpkDbf, LayoutHas57CharacterFieldsAndRecordsOf1199Bytes) {
  WorkTable w;
  ASSERT_TRUE(app::TWORZ_JPK_DBF(w.t.rt));
  const auto& fields = w.table().fields();
  ASSERT_EQ(fields.size(), 57u);
  // Starts at 1 for the deletion-flag byte that heads every dBase record, so 1198 bytes of fields
  // give 1199.
  int length = 1;
  for (const auto& f : fields) {
    EXPECT_EQ(f.type, 'C') << f.name;
    EXPECT_EQ(f.decimals, 0) << f.name;
    length += f.length;
  }
  EXPECT_EQ(length, 1199);
  EXPECT_EQ(fields[0].name, "S_Z");
  // K10 at index 8 and K48 at index 46 span 39 positions, as many as there are names from K10 to
  // K48.
  EXPECT_EQ(fields[8].name, "K10");
  EXPECT_EQ(fields[46].name, "K48");
  EXPECT_EQ(fields[56].name, "X");
  // The spec uses a backslash in the path while the file check below uses a forward slash. The
  // first 34 characters are the path, then name, type, width and decimals for S_Z, and stop at
  // LP_OLD's width of 6.
  EXPECT_EQ(app::work_table_spec(w.t.rt).substr(0, 34), "jpk_rob\\jpk01,S_Z,C,1,0,LP_OLD,C,6");
  EXPECT_TRUE(std::filesystem::exists(w.t.file("jpk_rob/jpk01.dbf")));
  EXPECT_EQ(w.t.rt.tables.alias(), "JPK");
}

// One row is appended between the two creations; the second creation must leave zero records, so
// the table is made new and is not reopened.
TEST(JpkDbf, AnOldTableIsReplacedNeverContinued) {
  WorkTable w;
  ASSERT_TRUE(app::TWORZ_JPK_DBF(w.t.rt));
  ASSERT_TRUE(app::DODAJ_ZMIENNE(w.t.rt, w.doc));
  ASSERT_TRUE(app::TWORZ_JPK_DBF(w.t.rt));
  EXPECT_EQ(w.table().reccount(), 0);
}

TEST(JpkDbf, TableThatCannotBeCreatedIsNotOpenedAndSaysSo) {
  WorkTable w;
  // A folder where the table file should be: it can be neither replaced nor opened.
  std::filesystem::create_directories(w.t.file("jpk_rob/jpk01.dbf"));
  std::string told;
  // Captures the message window text at the moment the code waits for a key.
  w.t.term.at_next_wait(
      [&](const platform::Screen& s) { told = platform::message_window_text(s); });
  w.t.term.type(' ');  // the message waits for a key
  EXPECT_FALSE(app::TWORZ_JPK_DBF(w.t.rt));
  // On failure the slot stays empty instead of holding a half-made table.
  EXPECT_EQ(w.t.rt.tables.slot(app::kJpkSlot), nullptr);
  EXPECT_NE(told.find("Nie mozna utworzyc pliku jpk_rob\\jpk01.dbf"), std::string::npos) << told;
}

// Clearing keeps the row kind and the new number but blanks everything else to its field width.
// For example, M_K48 "1.00" becomes 20 blanks and M_NODB becomes 120 blanks. M_DATA alone becomes
// an empty string.
TEST(JpkDbf, ClearingBlanksEveryMemberButKindAndNewNumber) {
  WorkTable w;
  w.member("M_S_Z") = "S";
  w.member("M_LP_NEW") = "     7";
  w.member("M_NODB") = "X";
  w.member("M_DATA") = "2016-07-01";
  w.member("M_K48") = "1.00";
  app::ZERUJ_ZMIENNE(w.t.rt, w.doc);
  EXPECT_EQ(w.member("M_S_Z"), "S");
  EXPECT_EQ(w.member("M_LP_NEW"), "     7");
  EXPECT_EQ(w.member("M_NODB"), std::string(120, ' '));
  EXPECT_EQ(w.member("M_DATA"), "");
  EXPECT_EQ(w.member("M_K48"), std::string(20, ' '));
  EXPECT_EQ(w.member("M_OPIS"), std::string(50, ' '));
  EXPECT_EQ(w.member("M_X"), " ");
}

TEST(JpkDbf, AppendNumbersRowsAndKeepsTheBuffer) {
  WorkTable w;
  ASSERT_TRUE(app::TWORZ_JPK_DBF(w.t.rt));
  // Each row starts from a cleared buffer, as the reader does, and gets its own LP_OLD of 1, 2, 3,
  // 1, 2, 3.
  for (const char* lp : {"1", "2", "3", "1", "2", "3"}) {
    app::ZERUJ_ZMIENNE(w.t.rt, w.doc);
    w.member("M_S_Z") = "S";
    w.member("M_LP_OLD") = lp;
    ASSERT_TRUE(app::DODAJ_ZMIENNE(w.t.rt, w.doc));
  }
  ASSERT_EQ(w.table().reccount(), 6);
  for (long r = 1; r <= 6; ++r) {
    // LP_NEW is the running record number right-aligned in six places, so row 3 gives "     3".
    EXPECT_EQ(w.field(r, "LP_NEW"), "     " + std::to_string(r));
    // LP_OLD is stored left-aligned and padded: "1" becomes "1     ". The formula (r - 1) % 3 + 1
    // yields 1, 2, 3, 1, 2, 3.
    EXPECT_EQ(w.field(r, "LP_OLD"), std::to_string((r - 1) % 3 + 1) + "     ");
    EXPECT_EQ(w.field(r, "S_Z"), "S");
    // The empty M_DATA left by clearing is written as the field's 10 blanks.
    EXPECT_EQ(w.field(r, "DATA"), std::string(10, ' '));
  }
  // The buffer holds the row just appended, its new number included.
  EXPECT_EQ(w.member("M_LP_NEW"), "     6");
  // The buffer is not padded by the append: M_LP_OLD still holds the one-character "3".
  EXPECT_EQ(w.member("M_LP_OLD"), "3");
  // After the append PX and PY are left on the table's last field, X, and its member, M_X.
  EXPECT_EQ(w.doc.PX, "X");
  EXPECT_EQ(w.doc.PY, "M_X");
}

// Opens a second table in slot 7 and puts it on record 2 of 3. The append must write to the work
// table and then give back slot 7 and record 2.
TEST(JpkDbf, AppendComesBackToTheCallersSlotAndRow) {
  WorkTable w;
  ASSERT_TRUE(app::TWORZ_JPK_DBF(w.t.rt));
  ASSERT_TRUE(platform::dbf::Table::create(w.t.file("other.dbf"), {{"A", 'C', 3, 0}}, {2026, 1, 1},
                                           nullptr));
  w.t.rt.tables.select(7);
  ASSERT_TRUE(w.t.rt.tables.use(w.t.file("other.dbf"), "other", platform::dbf::Mode::kExclusive));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(w.t.rt.tables.append_blank());
  w.t.rt.tables.current()->go(2);
  ASSERT_TRUE(app::DODAJ_ZMIENNE(w.t.rt, w.doc));
  EXPECT_EQ(w.t.rt.tables.selected(), 7);
  EXPECT_EQ(w.t.rt.tables.current()->recno(), 2);
  EXPECT_EQ(w.table().reccount(), 1);
}

// No TWORZ_JPK_DBF call, so the work table's slot is empty and the append reports failure.
TEST(JpkDbf, AppendFailsWhenTheTableIsNotOpen) {
  WorkTable w;
  EXPECT_FALSE(app::DODAJ_ZMIENNE(w.t.rt, w.doc));
}

// ADRES is 60 wide, so 75 letters lose 15 and count as one cut. NR_DOK is 20 wide and only blanks
// lie past that, so nothing counts. LP_OLD is 6 wide, so "1234567" loses "7" and counts. That
// makes 2.
TEST(JpkDbf, LongValuesAreCutAndCounted) {
  WorkTable w;
  ASSERT_TRUE(app::TWORZ_JPK_DBF(w.t.rt));
  app::ZERUJ_ZMIENNE(w.t.rt, w.doc);
  const std::string address(75, 'a');
  w.member("M_ADRES") = address;
  w.member("M_NR_DOK") = "FV/1" + std::string(30, ' ');  // only blanks beyond the width
  w.member("M_LP_OLD") = "1234567";
  int cut = 0;
  ASSERT_TRUE(app::DODAJ_ZMIENNE(w.t.rt, w.doc, &cut));
  EXPECT_EQ(w.field(1, "ADRES"), address.substr(0, 60));
  EXPECT_EQ(w.field(1, "NR_DOK"), "FV/1" + std::string(16, ' '));
  EXPECT_EQ(w.field(1, "LP_OLD"), "123456");
  EXPECT_EQ(cut, 2);
}

// field_cut returns how many leading bytes to keep within width. It backs off so the kept bytes
// never end partway through a multi-byte UTF-8 sequence or inside an '&...;' reference. With "Jan
// &amp; Syn" and width 7, the cut would land inside the reference that starts at index 4, so 4
// bytes are kept. Width 9 ends just after the ';', so all 9 are kept. An '&' followed by a blank
// starts no reference. A run of continuation bytes with no lead byte is cut at the width.
TEST(JpkDbf, CutNeverEndsInsideALetterOrAReference) {
  struct Case {
    const char* name;
    std::string text;
    size_t width, want;
  } cases[] = {
      {"fits", "abc", 3, 3},
      {"plain cut", "abcdef", 4, 4},
      {"two-byte letter split", "abc\xC5\x82", 4, 3},
      {"two-byte letter whole", "ab\xC5\x82x", 4, 4},
      {"three-byte sign split after one byte", "ab\xE2\x82\xAC", 3, 2},
      {"three-byte sign split after two bytes", "ab\xE2\x82\xAC", 4, 2},
      {"four-byte sign split", "a\xF0\x9F\x98\x80", 4, 1},
      {"entity split", "Jan &amp; Syn", 7, 4},
      {"entity whole", "Jan &amp; Syn", 9, 9},
      {"character reference split", "x&#261;", 5, 1},
      {"bare ampersand is no reference", "A & B", 4, 4},
      {"not UTF-8: cut where it stands", std::string("ab") + std::string(5, '\x80'), 5, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(app::field_cut(c.text, c.width), c.want) << c.name;
}

TEST(JpkDbf, CutLetterOrReferenceIsLeftOutOfTheTable) {
  WorkTable w;
  ASSERT_TRUE(app::TWORZ_JPK_DBF(w.t.rt));
  app::ZERUJ_ZMIENNE(w.t.rt, w.doc);
  // NIP is 20 wide. 19 letters plus a two-byte sequence make 21 bytes, so the sequence is left out
  // whole and one blank pads the field.
  w.member("M_NIP") = std::string(19, 'a') + "\xC5\x82";
  // NR_DOK is 20 wide. 17 letters plus the 5-byte reference make 22 bytes, and cutting at 20 would
  // split the reference, so 17 bytes stay and 3 blanks follow.
  w.member("M_NR_DOK") = std::string(17, 'b') + "&amp;";
  int cut = 0;
  ASSERT_TRUE(app::DODAJ_ZMIENNE(w.t.rt, w.doc, &cut));
  EXPECT_EQ(w.field(1, "NIP"), std::string(19, 'a') + " ");
  EXPECT_EQ(w.field(1, "NR_DOK"), std::string(17, 'b') + "   ");
  EXPECT_EQ(cut, 2);
}

TEST(JpkDbf, MapMadeBeforeTheTableStillAppendsRightly) {
  WorkTable w;
  // The map is built while no table is open. The overloads that take it must still clear and
  // append correctly once the table exists.
  const app::RowBufferMap before_table(w.t.rt, w.doc);  // no table open yet
  ASSERT_TRUE(app::TWORZ_JPK_DBF(w.t.rt));
  app::ZERUJ_ZMIENNE(w.doc, before_table);
  w.member("M_NR_DOK") = "FV/7";
  w.member("M_K48") = "1.00";
  ASSERT_TRUE(app::DODAJ_ZMIENNE(w.t.rt, w.doc, before_table, nullptr));
  EXPECT_EQ(w.field(1, "NR_DOK"), "FV/7" + std::string(16, ' '));
  EXPECT_EQ(w.field(1, "K48"), "1.00" + std::string(16, ' '));
  // The new number is still counted from the table, so the first row gets "     1".
  EXPECT_EQ(w.field(1, "LP_NEW"), "     1");
}

TEST(JpkDbf, RowBufferWriterGivesWhatClearingAndAppendingGive) {
  // The same random edits, clearings and appends, once member by member through the generic
  // ZERUJ_ZMIENNE / DODAJ_ZMIENNE and once through the writer: tables and buffers agree.
  const std::string values[] = {"",
                                "S",
                                "12.50",
                                "Krak\xC3\xB3w",
                                "Jan &amp; Syn",
                                std::string(75, 'a'),
                                std::string(19, 'b') + "\xC5\x82",
                                std::string(130, ' ') + "x",
                                "FV/1" + std::string(30, ' ')};
  // 20 seeds with 300 steps each. A draw of 0 (one in ten) clears, 1 appends, and 2 to 9 set one
  // random member to one of the values above.
  for (unsigned seed = 1; seed <= 20; ++seed) {
    WorkTable generic, fast;
    ASSERT_TRUE(app::TWORZ_JPK_DBF(generic.t.rt));
    ASSERT_TRUE(app::TWORZ_JPK_DBF(fast.t.rt));
    // Refers to the generic session's buffer. It is also the expected buffer content at the end.
    const auto& members = generic.doc.row.items();
    std::mt19937 random(seed);
    // Left over from an earlier file: the first clearing must blank it as well.
    for (auto* w : {&generic, &fast}) {
      w->member("M_NODB") = "earlier";
      w->member("M_K10") = std::string(25, '9');
    }
    // The writer is built after the leftover values are set. Its first clear must still blank
    // them, exactly as ZERUJ_ZMIENNE does.
    app::RowBufferWriter writer(fast.t.rt, fast.doc);
    int generic_cut = 0, fast_cut = 0;
    for (int step = 0; step < 300; ++step) {
      const unsigned what = random() % 10;
      if (what == 0) {
        app::ZERUJ_ZMIENNE(generic.t.rt, generic.doc);
        writer.clear();
      } else if (what == 1) {
        ASSERT_TRUE(app::DODAJ_ZMIENNE(generic.t.rt, generic.doc, &generic_cut));
        ASSERT_TRUE(writer.append(&fast_cut));
      } else {
        // The member and the value are drawn once and applied to both sides, so both see the same
        // edit sequence.
        const int member = static_cast<int>(random() % members.size());
        const std::string& value = values[random() % std::size(values)];
        generic.doc.row.at(member) = value;
        writer.set(member, value);
      }
    }
    // The cut counts, every buffer member, and every field of every row must agree, with fields
    // read by 1-based index.
    EXPECT_EQ(fast_cut, generic_cut) << seed;
    for (size_t m = 0; m < members.size(); ++m)
      EXPECT_EQ(fast.doc.row.items()[m], members[m]) << seed;
    ASSERT_EQ(fast.table().reccount(), generic.table().reccount()) << seed;
    for (long r = 1; r <= generic.table().reccount(); ++r) {
      generic.table().go(r);
      fast.table().go(r);
      for (int f = 1; f <= generic.table().field_count(); ++f)
        ASSERT_EQ(fast.table().get(f), generic.table().get(f)) << seed << " row " << r;
    }
  }
}

// Sizes sit just below, on and just above 8 and 16, plus 0 and 120. A single non-blank byte must
// be seen at each position, and an empty string counts as all blank.
TEST(JpkDbf, AllBlankSeesAnyOtherByteWhereverItStands) {
  for (size_t size : {0, 1, 7, 8, 9, 15, 16, 17, 20, 120}) {
    EXPECT_TRUE(app::all_blank(std::string(size, ' '))) << size;
    for (size_t at = 0; at < size; ++at) {
      std::string text(size, ' ');
      text[at] = 'x';
      EXPECT_FALSE(app::all_blank(text)) << size << " at " << at;
    }
  }
}
