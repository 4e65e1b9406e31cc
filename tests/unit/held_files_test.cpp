// A second copy of the program in the same folder, and a writer killed half-way: a table or
// report another process holds is never deleted or replaced under it, and a file written
// whole-or-nothing is never left cut short under its name.
#include <gtest/gtest.h>

#include "app/dbu_jpk.h"
#include "app/jpk_dbf.h"
#include "lib/report/_readtx.h"
#include "lib/tables/_fun3.h"
#include "platform/file_hold.h"
#include "platform/keys.h"
#include "tests/support/dbf_peer_process.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/skip_on_windows.h"
#include "tests/support/test_runtime.h"

namespace {

namespace key = platform::key;
namespace fs = std::filesystem;
using testing_support::Peer;
using testing_support::read_file;
using testing_support::TestRuntime;
using testing_support::write_file;

TEST(HeldFiles, AWorkTableAnotherCopyHoldsIsNeverReplaced) {
  struct Case {
    const char* why;
    // A peer process holds the table exclusively; creation must refuse, say so, and leave the
    // file's bytes as they were.
    const char* table;  // as the other copy holds it
    std::function<bool(TestRuntime&)> create;
  } cases[] = {
      {"source list", "rob/aa01.dbf",
       [](TestRuntime& t) {
         write_file(t.file("a.xml"), "a");
         write_file(t.file("b.xml"), "b");
         // DBU_JPK builds its list from the XML files in the folder; a non-zero result counts as
         // created.
         return app::DBU_JPK(t.rt) != 0;
       }},
      {"merge work table", "jpk_rob/jpk01.dbf",
       [](TestRuntime& t) { return app::TWORZ_JPK_DBF(t.rt); }},
  };
  for (const auto& c : cases) {
    TestRuntime t;
    fs::create_directories(t.file(c.table).parent_path());
    // The table exists before the peer opens it, so there is something to hold.
    ASSERT_TRUE(platform::dbf::Table::create(t.file(c.table), {{"NAZWA", 'C', 10, 0}}, t.rt.today(),
                                             nullptr));
    Peer other({t.file(c.table).string(), "hold", "exclusive"});
    // The peer prints "ready" only once its hold is in place, so creation is tried while the file
    // is held.
    ASSERT_EQ(other.line(), "ready") << c.why;
    const std::string before = read_file(t.file(c.table));
    t.term.type(' ');  // the refusal waits for a key
    EXPECT_FALSE(c.create(t)) << c.why;
    EXPECT_TRUE(t.term.showed("w uzyciu przez inny program")) << c.why;
    EXPECT_EQ(read_file(t.file(c.table)), before) << c.why;
    // The peer exits with 0 only if it ran without error.
    EXPECT_EQ(other.finish(), 0) << c.why;
  }
}

TEST(HeldFiles, AReportAnotherCopyShowsGetsANumberedName) {
  TestRuntime t;
  write_file(t.file("rob/jpk_01.xml"), "the other copy's report\r\n");
  // The peer keeps the report open for reading until finish().
  Peer other({t.file("rob/jpk_01.xml").string(), "read", "x"});
  ASSERT_EQ(other.line(), "ready");
  EXPECT_TRUE(platform::file_in_use(t.file("rob/jpk_01.xml")));
  // A file another process has open cannot be removed.
  EXPECT_FALSE(t.rt.files.remove("ROB\\JPK_01.XML"));
  report::StepTable steps;
  steps.add("Pisz",
            [](platform::Runtime& rt, std::vector<std::string>&) { rt.out.new_line({"moj"}); });
  t.term.type(key::kEsc);
  // The held name is not overwritten: the report goes to a numbered name instead, and Esc leaves
  // the viewer.
  auto result = report::VIEW_DRUK(t.rt, steps, "Pisz", "ROB\\JPK_01.XML");
  EXPECT_EQ(result.file, "ROB\\JPK_51.XML");
  EXPECT_EQ(read_file(t.file("rob/jpk_01.xml")), "the other copy's report\r\n");
  // The new file begins with CRLF because new_line ends the previous line before writing.
  EXPECT_EQ(read_file(t.file("rob/jpk_51.xml")), "\r\nmoj");
  other.finish();
  EXPECT_FALSE(platform::file_in_use(t.file("rob/jpk_01.xml")));  // free once it is closed
}

TEST(WholeOrNothing, AWriterKilledHalfWayLeavesTheNameAsItWas) {
  struct Case {
    const char* why;
    const char* old_content;  // nullptr: no file of that name before
  } cases[] = {{"new document", nullptr}, {"old document", "stary\r\n"}};
  for (const auto& c : cases) {
    TestRuntime t;
    if (c.old_content) write_file(t.file("jpk_vat.xml"), c.old_content);
    // The peer writes 3,000,000 bytes, prints "written" and is then killed before it can finish;
    // the name must still show its earlier state.
    Peer writer({t.file("jpk_vat.xml").string(), "write-then-die", "3000000"});
    ASSERT_EQ(writer.line(), "written") << c.why;
    writer.kill_now();
    if (c.old_content)
      EXPECT_EQ(read_file(t.file("jpk_vat.xml")), c.old_content) << c.why;
    else
      EXPECT_FALSE(fs::exists(t.file("jpk_vat.xml"))) << c.why;
  }
  // Left to finish, the same writer puts the whole file under the name.
  TestRuntime t;
  Peer writer({t.file("jpk_vat.xml").string(), "write-then-die", "3000000"});
  ASSERT_EQ(writer.line(), "written");
  EXPECT_EQ(writer.finish(), 0);
  // Left to exit normally, the peer leaves every byte under the name.
  EXPECT_EQ(fs::file_size(t.file("jpk_vat.xml")), 3000000u);
}

TEST(WholeOrNothing, ATableThatCannotBeCreatedLeavesNoEmptyFile) {
  if (!testing_support::kFileSizeLimitWorks) GTEST_SKIP() << "no file size limit here";
  TestRuntime t;
  bool made = true;
  t.term.type(' ');
  {
    // The limit lasts only inside this block, and 64 bytes is too small for any table header, so
    // creation fails.
    testing_support::FileSizeLimit limit(64);  // too small for any table header
    made = tables::TWORZ(t.rt, "nowa,NAZWA,C,10,0", true, 1);
  }
  EXPECT_FALSE(made);
  // Neither the structure table nor the target table is left behind.
  EXPECT_FALSE(fs::exists(t.file("strukt01.dbf")));
  EXPECT_FALSE(fs::exists(t.file("nowa.dbf")));
}

TEST(SourceNames, OnlyNamesThatStandForAnEntryOfTheFolderAreListed) {
  SKIP_ON_WINDOWS("a Windows folder cannot hold such names");
  TestRuntime t;
  fs::create_directories(t.dir.path() / "rob");
  // This file sits next to the test folder, outside it, and must never appear in the listing.
  write_file(t.dir.path().parent_path() / (t.dir.path().filename().string() + "_outside.XML"),
             "outside");
  // On POSIX each of these is a single file name; a backslash, drive colon, tab or wildcard in it
  // gets it refused.
  const std::vector<std::string> refused = {"rob\\..\\..\\outside\\x.XML", "c:x.XML",
                                            "tab\there.XML", "a*b.XML", "q?.XML"};
  for (const std::string& name : refused) write_file(t.dir.path() / name, "x");
  write_file(t.file("dobry.XML"), "x");
  const std::string utf8 = "sprzeda\xC5\xBC.XML";
  write_file(t.dir.path() / utf8, "x");
  std::vector<std::string> listed;
  for (const auto& e : t.rt.files.list("*.XML")) listed.push_back(e.name);
  EXPECT_EQ(listed, (std::vector<std::string>{"dobry.XML", utf8}));
  // display_name gives the single-byte form the program shows in place of the UTF-8 name.
  EXPECT_EQ(platform::display_name(utf8), "sprzeda\xBE.XML");
  EXPECT_EQ(t.rt.files.entry(utf8), t.dir.path() / utf8);
  // entry maps a listed name to its path and refuses a name that steps out with "..".
  EXPECT_TRUE(t.rt.files.entry("rob\\..\\x.XML").empty());
}

}  // namespace
