// Table locks between two processes: exclusive and shared opens, record locks and concurrent
// appends, with tests/tools/dbf_peer as the other process, driven over pipes. The same on
// Linux (open-file-description locks) and Windows (LockFileEx).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "platform/dbf/os_file.h"
#include "platform/dbf/table.h"
#include "platform/dbf/workareas.h"
#include "tests/support/dbf_peer_process.h"
#include "tests/support/skip_on_windows.h"
#include "tests/support/test_runtime.h"

namespace platform::dbf {
namespace {

constexpr Ymd kToday{2026, 1, 5};

using testing_support::Peer;

class DbfLocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = dir_.path() / "shared.dbf";
    std::string error;
    ASSERT_TRUE(Table::create(table_, {{"TAG", 'C', 4, 0}, {"SEQ", 'N', 6, 0}}, kToday, &error))
        << error;
    auto t = open(Mode::kExclusive);
    ASSERT_NE(t, nullptr);
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE(t->append_blank());
      ASSERT_TRUE(t->put(1, "INIT"));
      ASSERT_TRUE(t->put_number(2, i));
    }
  }

  std::unique_ptr<Table> open(Mode mode, OpenStatus* status = nullptr) {
    OpenStatus ignored;
    std::string error;
    return Table::open(table_, mode, kToday, status ? status : &ignored, &error);
  }

  testing_support::TempDir dir_;
  std::filesystem::path table_;
};

TEST_F(DbfLocksTest, ExclusiveOpenElsewhereKeepsEveryOpenOut) {
  Peer peer({table_.string(), "hold", "exclusive"});
  ASSERT_TRUE(peer.started());
  ASSERT_EQ(peer.line(), "ready");
  for (Mode mode : {Mode::kShared, Mode::kExclusive}) {
    OpenStatus status = OpenStatus::kOk;
    EXPECT_EQ(open(mode, &status), nullptr);
    EXPECT_EQ(status, OpenStatus::kConflict);
  }
  Workareas areas([] { return kToday; });
  EXPECT_FALSE(areas.use(table_, "t", Mode::kShared));
  EXPECT_TRUE(areas.net_err());
  EXPECT_FALSE(areas.used());

  EXPECT_EQ(peer.finish(), 0);  // the peer closes the table and ends
  EXPECT_NE(open(Mode::kExclusive), nullptr);
  EXPECT_TRUE(areas.use(table_, "t", Mode::kShared));
  EXPECT_FALSE(areas.net_err());
}

TEST_F(DbfLocksTest, SharedOpensMixWithSharedOnly) {
  {
    Peer peer({table_.string(), "hold", "shared"});
    ASSERT_EQ(peer.line(), "ready");
    OpenStatus status = OpenStatus::kOk;
    EXPECT_EQ(open(Mode::kExclusive, &status), nullptr);
    EXPECT_EQ(status, OpenStatus::kConflict);
    EXPECT_NE(open(Mode::kShared), nullptr);
  }
  // And the other way round: this process holds, the peer tries.
  auto mine = open(Mode::kShared);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(Peer({table_.string(), "try-open", "exclusive"}).line(), "conflict");
  EXPECT_EQ(Peer({table_.string(), "try-open", "shared"}).line(), "ok");
  mine = open(Mode::kExclusive);
  EXPECT_EQ(mine, nullptr);  // the first one is still open while the second is made
  mine.reset();
  mine = open(Mode::kExclusive);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(Peer({table_.string(), "try-open", "shared"}).line(), "conflict");
  mine.reset();
  EXPECT_EQ(Peer({table_.string(), "try-open", "exclusive"}).line(), "ok");
}

TEST_F(DbfLocksTest, RecordLockElsewhereMakesLockingFail) {
  Peer peer({table_.string(), "hold-record", "2"});
  ASSERT_EQ(peer.line(), "ready");
  auto t = open(Mode::kShared);
  ASSERT_NE(t, nullptr);
  t->go(2);
  EXPECT_FALSE(t->lock_record());
  EXPECT_NE(t->last_error().find("locked"), std::string::npos);
  EXPECT_FALSE(t->put(1, "LOST"));
  t->go(3);
  EXPECT_TRUE(t->lock_record());  // other records are free
  EXPECT_EQ(peer.finish(), 0);
  t->go(2);
  EXPECT_TRUE(t->lock_record());
  EXPECT_TRUE(t->put(1, "MINE"));

  // This process's lock keeps the peer out until it is released.
  EXPECT_EQ(Peer({table_.string(), "try-lock", "2"}).line(), "busy");
  EXPECT_EQ(Peer({table_.string(), "try-lock", "3"}).line(), "locked");  // released by lock 2
  t->unlock();
  EXPECT_EQ(Peer({table_.string(), "try-lock", "2"}).line(), "locked");
}

// Locks taken at the classic offsets by any other program are respected.
TEST_F(DbfLocksTest, ForeignLocksAtTheClassicOffsetsAreRespected) {
  auto t = open(Mode::kShared);
  ASSERT_NE(t, nullptr);
  Workareas areas([] { return kToday; });
  ASSERT_TRUE(areas.use(table_, "t", Mode::kShared));
  {
    Peer header({table_.string(), "hold-byte", "1000000000"});
    ASSERT_EQ(header.line(), "ready");
    EXPECT_FALSE(t->append_blank());  // someone else is appending
    EXPECT_EQ(t->reccount(), 3);
    EXPECT_FALSE(areas.append_blank());
    EXPECT_TRUE(areas.net_err());
    t->go(1);
    EXPECT_TRUE(t->lock_record());  // record locks are separate from the header lock
  }
  ASSERT_TRUE(areas.append_blank());
  EXPECT_FALSE(areas.net_err());
  EXPECT_EQ(areas.current()->recno(), 4);
  {
    Peer record({table_.string(), "hold-byte", "1000000002"});
    ASSERT_EQ(record.line(), "ready");
    t->go(2);
    EXPECT_FALSE(t->lock_record());
  }
  t->go(2);
  EXPECT_TRUE(t->lock_record());
  t.reset();
  areas.close_all();
  Peer mode({table_.string(), "hold-byte", std::to_string(0x7FFFFFFF)});
  ASSERT_EQ(mode.line(), "ready");
  OpenStatus status;
  EXPECT_EQ(open(Mode::kShared, &status), nullptr);
  EXPECT_EQ(status, OpenStatus::kConflict);
}

TEST_F(DbfLocksTest, LocksSurviveClosingAnotherOpenOfTheFile) {
  auto t = open(Mode::kShared);
  ASSERT_NE(t, nullptr);
  t->go(1);
  ASSERT_TRUE(t->lock_record());
  open(Mode::kShared).reset();  // classic fcntl locks would all be dropped here
  { std::ifstream(table_).get(); }
  EXPECT_EQ(Peer({table_.string(), "try-lock", "1"}).line(), "busy");
  EXPECT_EQ(Peer({table_.string(), "try-open", "exclusive"}).line(), "conflict");
}

// The lock bytes are the classic ones, so DOS-era programs on the same folder stay apart.
TEST_F(DbfLocksTest, LocksSitAtTheClassicOffsets) {
  enum Held { kFree, kRead, kWrite };
  // What another open of the file finds at a byte: a write lock is refused by any lock, a
  // read lock only by a write lock.
  auto held_as = [&](uint64_t offset) {
    OsOpenStatus status;
    std::string error;
    auto probe = OsFile::open_existing(table_, &status, &error);
    EXPECT_NE(probe, nullptr) << error;
    if (!probe) return kFree;
    bool conflict = false;
    if (probe->try_lock(offset, 1, LockKind::kWrite, &conflict)) return kFree;
    EXPECT_TRUE(conflict) << probe->error();
    return probe->try_lock(offset, 1, LockKind::kRead, &conflict) ? kRead : kWrite;
  };
  auto t = open(Mode::kShared);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(held_as(0x7FFFFFFF), kRead);
  t->go(3);
  ASSERT_TRUE(t->lock_record());
  EXPECT_EQ(held_as(1'000'000'003), kWrite);
  EXPECT_EQ(held_as(1'000'000'002), kFree);
  EXPECT_EQ(held_as(1'000'000'000), kFree);  // the header lock is held only while appending
  t.reset();
  EXPECT_EQ(held_as(0x7FFFFFFF), kFree);
  t = open(Mode::kExclusive);
  EXPECT_EQ(held_as(0x7FFFFFFF), kWrite);
}

TEST_F(DbfLocksTest, ConcurrentAppendsLoseNothing) {
  constexpr long kEach = 1000;
  Peer peer({table_.string(), "append", std::to_string(kEach), "PEER"});
  ASSERT_EQ(peer.line(), "ready");
  auto t = open(Mode::kShared);
  ASSERT_NE(t, nullptr);
  peer.send("go");
  for (long seq = 1; seq <= kEach; ++seq) {
    long attempts = 0;
    while (!t->append_blank()) {
      ASSERT_LT(++attempts, 50'000'000) << t->last_error();
      std::this_thread::yield();
    }
    ASSERT_TRUE(t->put("TAG", "MAIN"));
    ASSERT_TRUE(t->put_number(2, static_cast<double>(seq)));
    t->unlock();
  }
  ASSERT_TRUE(t->commit());
  EXPECT_EQ(peer.line(), "done");
  EXPECT_EQ(peer.finish(), 0);
  t.reset();

  t = open(Mode::kExclusive);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->reccount(), 3 + 2 * kEach);
  std::set<long> main_seqs, peer_seqs;
  for (t->go_top(); !t->eof(); t->skip()) {
    std::string tag = t->get(1);
    long seq = static_cast<long>(t->get_number(2));
    std::set<long>* seen = tag == "MAIN" ? &main_seqs : tag == "PEER" ? &peer_seqs : nullptr;
    if (seen) {
      EXPECT_TRUE(seen->insert(seq).second) << tag << " " << seq << " twice";
    } else {
      EXPECT_EQ(tag, "INIT") << "record " << t->recno();
    }
  }
  EXPECT_EQ(main_seqs.size(), static_cast<size_t>(kEach));
  EXPECT_EQ(peer_seqs.size(), static_cast<size_t>(kEach));
  t.reset();

  // An independent reader agrees, when there is one.
  SKIP_ON_WINDOWS("the independent reader is python3-dbf on Linux");
  if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "/usr/bin/python3 cannot import dbf: independent read skipped";
  }
  std::string cmd =
      "/usr/bin/python3 -c \"import dbf,sys; t=dbf.Table(sys.argv[1]); t.open(); "
      "print(len(t), sum(1 for r in t if r.tag.strip() in ('MAIN','PEER')))\" " +
      table_.string();
  FILE* pipe = popen(cmd.c_str(), "r");
  char buffer[256] = {};
  size_t n = fread(buffer, 1, sizeof buffer - 1, pipe);
  pclose(pipe);
  EXPECT_EQ(std::string(buffer, n), "2003 2000\n");
}

}  // namespace
}  // namespace platform::dbf
