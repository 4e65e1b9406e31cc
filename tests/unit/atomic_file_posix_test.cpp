// Whole-or-nothing files: pieces of every size reach the file in order (large ones go
// straight to it, past the buffer), and a write that fails partway leaves the target as
// it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_runtime.h"

namespace {

using testing_support::read_file;
using testing_support::write_file;

// A piece of `size` bytes that tells where it stands.
std::string piece(size_t size, char tag) {
  std::string s(size, tag);
  for (size_t i = 0; i < size; i += 4096) s[i] = static_cast<char>('0' + (i / 4096) % 10);
  return s;
}

TEST(AtomicFileWrite, PiecesOfEverySizeKeepTheirOrder) {
  testing_support::TempDir dir;
  const auto target = write_file(dir.path() / "out.bin", "old");
  // Small, buffer-sized and larger pieces, past several writeback steps in all.
  const std::vector<size_t> sizes = {10, 1 << 16, 3,     (1 << 16) - 1, 1 << 18,
                                     1,  9 << 20, 70000, (8 << 20),     5};
  platform::AtomicFile file;
  ASSERT_TRUE(file.open(target));
  std::string expected;
  char tag = 'a';
  for (size_t size : sizes) {
    const std::string p = piece(size, tag++);
    ASSERT_TRUE(file.write(p));
    expected += p;
  }
  EXPECT_EQ(read_file(target), "old");  // nothing under the name before the commit
  ASSERT_TRUE(file.commit());
  EXPECT_TRUE(read_file(target) == expected);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicFileWrite, LargePieceThatDoesNotFitFailsAndKeepsTheTarget) {
  testing_support::TempDir dir;
  const auto target = write_file(dir.path() / "out.bin", "old");
  platform::AtomicFile file;
  ASSERT_TRUE(file.open(target));
  {
    testing_support::FileSizeLimit limit(100000);
    EXPECT_TRUE(file.write("small"));
    EXPECT_FALSE(file.write(piece(1 << 18, 'x')));
  }
  EXPECT_EQ(file.problem(), platform::WriteProblem::kDiskFull);
  EXPECT_FALSE(file.commit());
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
