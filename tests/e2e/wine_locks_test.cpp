// A Linux copy and a Windows copy (dbf_peer.exe under wine) of the table engine on one table
// keep each other out, both ways: exclusive opens, shared opens and record locks.
#include <gtest/gtest.h>

#include "platform/dbf/table.h"
#include "tests/support/dbf_peer_process.h"
#include "tests/support/test_runtime.h"
#include "tests/support/wine_programs.h"

namespace {

namespace dbf = platform::dbf;
using testing_support::Peer;

// Each test gets a fresh table wspolna.dbf with one 4-character column TAG and three blank
// records. The record-lock test uses records 1 to 3.
class WineLocks : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_WINDOWS_PROGRAM("dbf_peer.exe");
    table_ = dir_.path() / "wspolna.dbf";
    std::string error;
    ASSERT_TRUE(dbf::Table::create(table_, {{"TAG", 'C', 4, 0}}, {2026, 1, 5}, &error)) << error;
    dbf::OpenStatus status;
    // An exclusive open is needed to append the blank records.
    auto t = dbf::Table::open(table_, dbf::Mode::kExclusive, {2026, 1, 5}, &status, &error);
    ASSERT_NE(t, nullptr) << error;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(t->append_blank());
  }

  // The peer on Linux, or dbf_peer.exe under wine, on the same table.
  Peer linux_peer(const std::string& command, const std::string& arg) {
    // The Linux peer receives the table path, a command and its argument. The Windows peer gets
    // the same arguments, with the path translated by wine_path and the program started through
    // wine_run().
    return Peer({table_.string(), command, arg});
  }
  Peer windows_peer(const std::string& command, const std::string& arg) {
    return Peer(testing_support::wine_run(),
                {testing_support::windows_program("dbf_peer.exe").string(),
                 testing_support::wine_path(table_), command, arg});
  }

  testing_support::TempDir dir_;
  std::filesystem::path table_;
};

// Each holder prints "ready" only after it holds the table, so a try-open is never tried before
// the hold. When the block's scope ends, holder is destroyed and an exclusive open succeeds again.
TEST_F(WineLocks, AnExclusiveOpenOnEitherSideKeepsTheOtherOut) {
  {
    Peer holder = linux_peer("hold", "exclusive");
    ASSERT_EQ(holder.line(), "ready");
    EXPECT_EQ(windows_peer("try-open", "shared").line(), "conflict");
    EXPECT_EQ(windows_peer("try-open", "exclusive").line(), "conflict");
  }
  EXPECT_EQ(windows_peer("try-open", "exclusive").line(), "ok");
  {
    Peer holder = windows_peer("hold", "exclusive");
    ASSERT_EQ(holder.line(), "ready");
    EXPECT_EQ(linux_peer("try-open", "shared").line(), "conflict");
    EXPECT_EQ(linux_peer("try-open", "exclusive").line(), "conflict");
    // The Windows holder must exit with status 0 once asked to finish.
    EXPECT_EQ(holder.finish(), 0);
  }
  EXPECT_EQ(linux_peer("try-open", "exclusive").line(), "ok");
}

// A shared hold admits other shared opens from the other system but refuses an exclusive one.
TEST_F(WineLocks, SharedOpensMixAcrossTheSystems) {
  Peer holder = windows_peer("hold", "shared");
  ASSERT_EQ(holder.line(), "ready");
  EXPECT_EQ(linux_peer("try-open", "shared").line(), "ok");
  EXPECT_EQ(linux_peer("try-open", "exclusive").line(), "conflict");
}

// Only the locked record is refused: record 2 answers "busy" while another record on the same
// table can still be locked.
TEST_F(WineLocks, ARecordLockedOnOneSideIsBusyOnTheOther) {
  {
    Peer holder = linux_peer("hold-record", "2");
    ASSERT_EQ(holder.line(), "ready");
    EXPECT_EQ(windows_peer("try-lock", "2").line(), "busy");
    EXPECT_EQ(windows_peer("try-lock", "3").line(), "locked");
  }
  Peer holder = windows_peer("hold-record", "2");
  ASSERT_EQ(holder.line(), "ready");
  EXPECT_EQ(linux_peer("try-lock", "2").line(), "busy");
  EXPECT_EQ(linux_peer("try-lock", "1").line(), "locked");
}

}  // namespace
