// Windows: whole-or-nothing files replace their target only when complete, leave nothing
// behind when abandoned or refused, and say why a write failed in the user's terms.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

#include "platform/atomic_file.h"
#include "platform/file_hold.h"
#include "platform/files.h"
#include "platform/os.h"
#include "tests/support/test_runtime.h"

namespace {

namespace fs = std::filesystem;
using platform::AtomicFile;
using platform::WriteProblem;
using testing_support::read_file;
using testing_support::TestRuntime;
using testing_support::write_file;

size_t entries(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {}));
}

TEST(WindowsAtomicFile, CommitReplacesTheTargetAndAbandonKeepsIt) {
  TestRuntime t;
  const fs::path target = write_file(t.file("jpk_vat.xml"), "stary");
  AtomicFile out;
  ASSERT_TRUE(out.open(target)) << out.error();
  ASSERT_TRUE(out.write("nowy"));
  EXPECT_EQ(entries(t.dir.path()), 2u);  // the temporary file beside the target
  EXPECT_EQ(read_file(target), "stary");
  ASSERT_TRUE(out.commit()) << out.error();
  EXPECT_EQ(read_file(target), "nowy");
  EXPECT_EQ(entries(t.dir.path()), 1u);

  ASSERT_TRUE(out.open(target));
  ASSERT_TRUE(out.write(std::string(200000, 'x')));
  out.abandon();
  EXPECT_EQ(read_file(target), "nowy");
  EXPECT_EQ(entries(t.dir.path()), 1u);
}

TEST(WindowsAtomicFile, PolishTargetNames) {
  TestRuntime t;
  const fs::path target = t.dir.path() / L"Żółw.txt";
  AtomicFile out;
  ASSERT_TRUE(out.open(target)) << out.error();
  ASSERT_TRUE(out.write("abc"));
  ASSERT_TRUE(out.commit()) << out.error();
  EXPECT_EQ(read_file(target), "abc");
}

TEST(WindowsAtomicFile, ATargetOpenElsewhereIsInUseAndKept) {
  TestRuntime t;
  const fs::path target = write_file(t.file("raport.txt"), "czytany");
  std::FILE* reader = platform::open_file(target, "rb");  // as the viewer holds a report
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(platform::file_in_use(target));
  AtomicFile out;
  ASSERT_TRUE(out.open(target));
  out.write("nowy");
  EXPECT_FALSE(out.commit());
  EXPECT_EQ(out.problem(), WriteProblem::kInUse) << out.error();
  std::fclose(reader);
  EXPECT_FALSE(platform::file_in_use(target));
  EXPECT_EQ(read_file(target), "czytany");
  EXPECT_EQ(entries(t.dir.path()), 1u);
}

TEST(WindowsAtomicFile, ProblemsAreToldInTheUsersTerms) {
  TestRuntime t;
  AtomicFile out;
  EXPECT_FALSE(out.open(t.file("brak/plik.txt")));
  EXPECT_EQ(out.problem(), WriteProblem::kNoFolder) << out.error();
  EXPECT_NE(out.error().find("plik.txt"), std::string::npos);

  const fs::path locked = write_file(t.file("tylko.txt"), "stary");
  ASSERT_TRUE(SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(out.open(locked));
  out.write("nowy");
  EXPECT_FALSE(out.commit());
  EXPECT_EQ(out.problem(), WriteProblem::kReadOnly) << out.error();
  SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(read_file(locked), "stary");

  EXPECT_FALSE(out.open(t.dir.path()));  // a folder is no file
  EXPECT_NE(out.problem(), WriteProblem::kNone);
}

// As a program ending at once does: the temporary files go, their handles still open, and
// the targets stay as they were.
TEST(WindowsAtomicFile, PartialFilesAreRemovedAtOnce) {
  TestRuntime t;
  const fs::path target = write_file(t.file("b.txt"), "stary");
  AtomicFile a, b;
  ASSERT_TRUE(a.open(t.file("a.txt")));
  ASSERT_TRUE(b.open(target));
  b.write("x");
  EXPECT_EQ(entries(t.dir.path()), 3u);
  platform::remove_partial_files();
  a.abandon();
  b.abandon();
  EXPECT_EQ(entries(t.dir.path()), 1u);
  EXPECT_EQ(read_file(target), "stary");
}

}  // namespace
