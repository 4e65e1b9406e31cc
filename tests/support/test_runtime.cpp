// Test runtime and small file helpers.
#include "tests/support/test_runtime.h"

#if defined(_WIN32)
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace testing_support {

// Gives tests a temporary folder, a runtime built on it, and helpers for files, fixture paths and
// shell commands. TempDir makes a randomly named folder under the system temp directory and
// removes it with all its contents when destroyed. TestRuntime builds its clock, terminal and
// Runtime on that folder with HOME pointing at it. run_command merges stderr into stdout and
// returns the command's exit status.
TempDir::TempDir() {
  // A new folder of a random name (create_directory is false for one that exists).
  static std::mt19937_64 random{std::random_device{}()};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "spajak-test-";
    // Each try draws ten characters from 36, about 3.7e15 names, so a clash is rare.
    for (int i = 0; i < 10; ++i) name += digits[random() % 36];
    std::error_code ec;
    path_ = base / name;
    if (std::filesystem::create_directory(path_, ec)) return;
  }
}

TempDir::~TempDir() {
  // The error_code overload keeps the destructor from throwing when the folder is gone or cannot
  // be removed.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// The Runtime's environment holds HOME set to the same folder, so code reading HOME stays inside
// the test folder.
TestRuntime::TestRuntime(platform::DateTime start)
    : clock(start),
      term(clock),
      rt_ptr(std::make_unique<platform::Runtime>(
          dir.path(), term, clock, platform::Environment{{"HOME", dir.path().string()}})),
      rt(*rt_ptr) {}

std::filesystem::path write_file(const std::filesystem::path& path, std::string_view bytes) {
  // Parent folders are created first; binary mode writes the bytes unchanged. Write errors are not
  // reported, and the path is returned for use in the caller's expression.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string read_file(const std::filesystem::path& path) {
  // A missing file gives "", which TmuxSession::finished relies on while the status file does not
  // exist yet.
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::filesystem::path fixtures_dir() {
  return std::filesystem::path(SPAJAK_SOURCE_DIR) / "tests" / "fixtures";
}

std::filesystem::path schema_dir() {
  return fixtures_dir() / "jpk-schema";
}

#if defined(_WIN32)
int run_command(const std::string& command, std::string* out) {
  // " 2>&1" puts stderr in the same text; on Windows the _pclose status is returned as it is.
  std::FILE* p = ::_popen((command + " 2>&1").c_str(), "rb");
  if (!p) return -1;
  std::string text;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) text.append(buf.data(), n);
  const int status = ::_pclose(p);
  if (out) *out = text;
  return status;
}
#else
int run_command(const std::string& command, std::string* out) {
  std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string text;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) text.append(buf.data(), n);
  // An exit code when the command exited normally; -1 when it ended by a signal or popen failed.
  int status = ::pclose(p);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

}  // namespace testing_support
