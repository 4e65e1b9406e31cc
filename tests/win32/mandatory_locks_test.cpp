// Windows byte-range locks are mandatory: a locked byte cannot be read or written through
// another handle. The table locks lie past any data, so a record or open mode locked by
// another process never stops this one from reading the table or writing the records it
// holds.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/dbf/table.h"
#include "tests/support/dbf_peer_process.h"
#include "tests/support/test_runtime.h"

namespace {

namespace dbf = platform::dbf;
using testing_support::Peer;
constexpr dbf::Ymd kToday{2026, 1, 5};

class MandatoryLocks : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = dir_.path() / "t.dbf";
    std::string error;
    ASSERT_TRUE(dbf::Table::create(table_, {{"TAG", 'C', 8, 0}}, kToday, &error)) << error;
    auto t = open(dbf::Mode::kExclusive);
    ASSERT_NE(t, nullptr);
    for (const char* tag : {"JEDEN", "DWA", "TRZY"}) {
      ASSERT_TRUE(t->append_blank());
      ASSERT_TRUE(t->put(1, tag));
    }
  }
  std::unique_ptr<dbf::Table> open(dbf::Mode mode) {
    dbf::OpenStatus status;
    std::string error;
    return dbf::Table::open(table_, mode, kToday, &status, &error);
  }
  testing_support::TempDir dir_;
  std::filesystem::path table_;
};

TEST_F(MandatoryLocks, ARecordLockedElsewhereIsStillReadAndOthersWritten) {
  Peer peer({table_.string(), "hold-record", "2"});
  ASSERT_TRUE(peer.started());
  ASSERT_EQ(peer.line(), "ready");
  auto t = open(dbf::Mode::kShared);
  ASSERT_NE(t, nullptr);
  std::string tags;
  for (t->go_top(); !t->eof(); t->skip()) tags += t->get(1) + "|";
  EXPECT_EQ(tags, "JEDEN   |DWA     |TRZY    |");
  t->go(3);
  ASSERT_TRUE(t->lock_record());
  EXPECT_TRUE(t->put(1, "NOWY"));
  t->unlock();
  ASSERT_TRUE(t->append_blank()) << t->last_error();
  EXPECT_TRUE(t->put(1, "CZTERY"));
  EXPECT_TRUE(t->commit()) << t->last_error();
  EXPECT_EQ(peer.finish(), 0);
  t.reset();
  t = open(dbf::Mode::kExclusive);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->reccount(), 4);
  t->go(3);
  EXPECT_EQ(t->get(1), "NOWY    ");
}

TEST_F(MandatoryLocks, ATableOpenExclusivelyElsewhereCanBeReadAsAFile) {
  Peer peer({table_.string(), "hold", "exclusive"});
  ASSERT_EQ(peer.line(), "ready");
  EXPECT_EQ(open(dbf::Mode::kShared), nullptr);
  std::ifstream in(table_, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("TRZY"), std::string::npos);
}

}  // namespace
