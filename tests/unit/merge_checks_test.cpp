// Merge-mistake digests: a table of merges (same file under two names, rows in two files, two
// periods, none of these) with the lines each gives; digests and periods taken from files;
// rows fed from the merge work table after the reader.
#include "app/merge_checks.h"

#include <gtest/gtest.h>

#include "app/czyt_xml_jpk.h"
#include "app/jpk_dbf.h"
#include "app/startup.h"
#include "tests/support/test_runtime.h"

using testing_support::fixtures_dir;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::TestRuntime;
using testing_support::write_file;

namespace {

// The three fields add_row compares. A row matches another only when all three agree after
// surrounding blanks are trimmed: " FV/3 ", " ", " 2016-07-03" matches kJuly's "FV/3", "",
// "2016-07-03". A row whose number is empty or blank is never compared.
struct Row {
  const char* number;
  const char* nip;
  const char* date;
};

// One input file as run() feeds it. Equal `content` values stand for identical files. `from` and
// `to` are its period; when both are empty, the file is left out of the period lines ("two
// periods": D.XML is never named).
struct FileIn {
  const char* name;
  uint64_t content;  // stands for the content digest
  const char* from;
  const char* to;
  std::vector<Row> rows;
};

// Adds each file and then that file's rows, in list order. The rows are always added right after
// their own file, and the findings name the file they came in. The findings come back in the order
// MergeChecks lists them.
std::vector<std::string> run(const std::vector<FileIn>& files) {
  app::MergeChecks checks;
  for (const FileIn& f : files) {
    // Both digest words come from the one number, so files get equal digests exactly when their
    // `content` values are equal. The third field is the same for every file.
    checks.add_file(f.name, app::ContentDigest{f.content, ~f.content, 100}, f.from, f.to);
    for (const Row& r : f.rows) checks.add_row(r.number, r.nip, r.date);
  }
  return checks.findings();
}

// The third row has an empty buyer field. It still matches a row whose field is a single blank,
// which the "rows in two files" case relies on.
const std::vector<Row> kJuly = {{"FV/1", "5261040828", "2016-07-01"},
                                {"FV/2", "5261040828", "2016-07-02"},
                                {"FV/3", "", "2016-07-03"}};
// Shares no row with kJuly, so pairing the two gives no row finding.
const std::vector<Row> kAugust = {{"FV/1/08", "5261040828", "2016-08-01"}};

}  // namespace

// Findings come in this order: identical files first, then one line per pair of files sharing
// rows, then the period block. The period block holds a count, one indented line per period with
// its files in the order added, and the file the document's period comes from. A file that is an
// identical copy of an earlier one is not compared row by row. In "all three", C shares FV/2 with
// both A and B, yet only A and C are reported.
TEST(MergeChecks, TableOfMerges) {
  struct Case {
    const char* what;
    std::vector<FileIn> files;
    std::vector<std::string> want;
  } cases[] = {
      {"nothing wrong",
       {{"A.XML", 1, "2016-07-01", "2016-07-31", kJuly},
        {"B.XML", 2, "2016-07-01", "2016-07-31", kAugust}},
       {}},
      {"same file under two names",
       {{"A.XML", 1, "2016-07-01", "2016-07-31", kJuly},
        {"KOPIA.XML", 1, "2016-07-01", "2016-07-31", kJuly}},
       {"Ten sam plik 2 razy: A.XML, KOPIA.XML"}},
      {"same file three times among others",
       {{"A.XML", 1, "", "", kJuly},
        {"B.XML", 2, "", "", kAugust},
        {"C.XML", 1, "", "", kJuly},
        {"D.XML", 1, "", "", kJuly}},
       {"Ten sam plik 3 razy: A.XML, C.XML, D.XML"}},
      {"rows in two files",
       {{"A.XML", 1, "", "", kJuly},
        {"B.XML",
         2,
         "",
         "",
         {{"FV/2", "5261040828", "2016-07-02"}, {" FV/3 ", " ", " 2016-07-03"}, {"FV/9", "", ""}}}},
       {"Te same wiersze w A.XML i B.XML: 2"}},
      {"rows again in a third file and twice in one file",
       {{"A.XML", 1, "", "", kJuly},
        {"B.XML", 2, "", "", kAugust},
        {"C.XML", 3, "", "", {kJuly[0], kAugust[0], kAugust[0]}}},
       {"Te same wiersze w A.XML i C.XML: 1", "Te same wiersze w B.XML i C.XML: 1"}},
      {"same number, other buyer or date",
       {{"A.XML", 1, "", "", kJuly},
        {"B.XML",
         2,
         "",
         "",
         {{"FV/1", "5261040829", "2016-07-01"}, {"FV/1", "5261040828", "2016-07-09"}}}},
       {}},
      {"rows without a number are not compared",
       {{"A.XML", 1, "", "", {{"", "", ""}}}, {"B.XML", 2, "", "", {{"  ", "", ""}}}},
       {}},
      {"two periods",
       {{"A.XML", 1, "2016-07-01", "2016-07-31", kJuly},
        {"B.XML", 2, "2016-07-01", "2016-07-31", kAugust},
        {"C.XML", 3, "2016-08-01", "2016-08-31", {}},
        {"D.XML", 4, "", "", {}}},
       {"Rozne okresy plikow: 2", "  2016-07-01 - 2016-07-31: A.XML, B.XML",
        "  2016-08-01 - 2016-08-31: C.XML", "Dokument dostanie okres z C.XML"}},
      {"all three",
       {{"A.XML", 1, "2016-07-01", "2016-07-31", kJuly},
        {"B.XML", 1, "2016-07-01", "2016-07-31", kJuly},
        {"C.XML", 3, "2016-08-01", "2016-08-31", {kJuly[1]}}},
       {"Ten sam plik 2 razy: A.XML, B.XML", "Te same wiersze w A.XML i C.XML: 1",
        "Rozne okresy plikow: 2", "  2016-07-01 - 2016-07-31: A.XML, B.XML",
        "  2016-08-01 - 2016-08-31: C.XML", "Dokument dostanie okres z C.XML"}},
  };
  // Each case starts from a fresh MergeChecks, and `what` labels a failing case.
  for (const Case& c : cases) EXPECT_EQ(run(c.files), c.want) << c.what;
}

// digest_file gives equal digests for equal bytes and returns false for a missing file.
// file_period trims blanks inside DataOd/DataDo and matches those tags with or without a prefix. A
// tag name that merely contains DataOd, such as XDataOd, gives an empty pair.
TEST(MergeChecks, DigestAndPeriodFromFiles) {
  TempDir dir;
  const std::string july = read_file(fixtures_dir() / "merge" / "sprzedaz_07.xml");
  const auto a = write_file(dir.path() / "a.xml", july);
  const auto b = write_file(dir.path() / "b.xml", july);
  // Same length as the July file, with only the last byte changed to a blank. A digest that looked
  // only at length would call it equal.
  const auto c = write_file(dir.path() / "c.xml", july.substr(0, july.size() - 1) + " ");
  app::ContentDigest da, db, dc;
  ASSERT_TRUE(app::digest_file(a, &da));
  ASSERT_TRUE(app::digest_file(b, &db));
  ASSERT_TRUE(app::digest_file(c, &dc));
  EXPECT_EQ(da, db);
  EXPECT_FALSE(da == dc);
  EXPECT_FALSE(app::digest_file(dir.path() / "none.xml", &dc));

  EXPECT_EQ(app::file_period(a), (std::pair<std::string, std::string>{"2016-07-01", "2016-07-31"}));
  const auto plain = write_file(
      dir.path() / "p.xml",
      "<JPK xmlns=\"x\"><Naglowek><KodFormularza>J</KodFormularza><DataOd> 2016-09-01 </DataOd>"
      "<DataDo>2016-09-30</DataDo></Naglowek></JPK>");
  EXPECT_EQ(app::file_period(plain),
            (std::pair<std::string, std::string>{"2016-09-01", "2016-09-30"}));
  const auto none = write_file(dir.path() / "n.xml", "<JPK><XDataOd>1</XDataOd></JPK>");
  EXPECT_EQ(app::file_period(none), (std::pair<std::string, std::string>{}));

  app::MergeChecks checks;
  EXPECT_TRUE(checks.add_file("A.XML", a));
  // add_file with a path returns false when the file cannot be read, and GONE.XML then appears in
  // no finding.
  EXPECT_FALSE(checks.add_file("GONE.XML", dir.path() / "gone.xml"));
  EXPECT_TRUE(checks.add_file("B.XML", b));
  EXPECT_TRUE(checks.add_file("P.XML", plain));
  EXPECT_EQ(checks.findings(),
            (std::vector<std::string>{"Ten sam plik 2 razy: A.XML, B.XML", "Rozne okresy plikow: 2",
                                      "  2016-07-01 - 2016-07-31: A.XML, B.XML",
                                      "  2016-09-01 - 2016-09-30: P.XML",
                                      "Dokument dostanie okres z P.XML"}));
}

// Reads two real files through CZYT_XML_JPK. After each read, only the rows that read appended to
// the work table are handed to the checks.
TEST(MergeChecks, RowsFedFromTheWorkTableAfterEachFile) {
  TestRuntime t;
  app::JpkSession doc;
  app::create_session_variables(t.rt, doc);
  app::create_row_buffer(doc);
  // The work table must exist before CZYT_XML_JPK can append to it, so a failure here stops the
  // test.
  ASSERT_TRUE(app::TWORZ_JPK_DBF(t.rt));
  t.rt.out.set_echo(false);
  const std::string july = read_file(fixtures_dir() / "merge" / "sprzedaz_07.xml");
  // The second file repeats the July file's first two rows after a row of its own.
  const size_t first_row = july.find("  <tns:SprzedazWiersz");
  const size_t third_row =
      july.find("  <tns:SprzedazWiersz",
                july.find("</tns:SprzedazWiersz>", july.find("</tns:SprzedazWiersz>") + 1));
  std::string other = read_file(fixtures_dir() / "merge" / "sprzedaz_08_lf.xml");
  // The August file is indented with tabs. The copied rows go just before its control element, so
  // they follow the file's own row.
  const size_t insert_at = other.find("\t<tns:SprzedazCtrl>");
  ASSERT_NE(insert_at, std::string::npos);
  std::string copied = july.substr(first_row, third_row - first_row);
  other.insert(insert_at, copied);
  write_file(t.file("lipiec.xml"), july);
  write_file(t.file("sierpien.xml"), other);

  app::MergeChecks checks;
  auto* jpk = t.rt.tables.slot(app::kJpkSlot);
  for (const char* name : {"lipiec.xml", "sierpien.xml"}) {
    // The checks get upper-case names, and these are the names the expected findings use.
    ASSERT_TRUE(checks.add_file(name == std::string("lipiec.xml") ? "LIPIEC.XML" : "SIERPIEN.XML",
                                t.file(name)));
    // Row count before this file. Together with the count after the read, it bounds the rows this
    // file added.
    const long before = jpk->reccount();
    // The reader's printer output goes to r.txt for the duration of the read, and the file is
    // closed before the rows are taken.
    t.rt.out.set_printer_file("r.txt");
    t.rt.out.set_printer(true);
    app::CZYT_XML_JPK(t.rt, doc, name);
    t.rt.out.close_printer_file();
    // Passes the 1-based record range from before + 1 to the new count, inclusive. With before = 5
    // and two rows added, that is records 6 to 7.
    app::add_work_table_rows(checks, t.rt, before + 1, jpk->reccount());
  }
  EXPECT_EQ(jpk->reccount(), 5 + 2 + 2);
  // The two copied rows are the only shared ones. The second file's period is the later one and it
  // was added last, so the document's period comes from it.
  EXPECT_EQ(checks.findings(),
            (std::vector<std::string>{
                "Te same wiersze w LIPIEC.XML i SIERPIEN.XML: 2", "Rozne okresy plikow: 2",
                "  2016-07-01 - 2016-07-31: LIPIEC.XML", "  2016-08-01 - 2016-08-31: SIERPIEN.XML",
                "Dokument dostanie okres z SIERPIEN.XML"}));
}
