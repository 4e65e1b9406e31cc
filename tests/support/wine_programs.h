// The Windows build's programs for tests that run them under wine: found in build-windows/
// of the source tree (scripts/build-windows makes them), started through scripts/wine-run.
// Missing, a test skips with a clear message, or fails where SPAJAK_REQUIRE_WINDOWS=1 (as
// scripts/test sets) says the Windows build must be there.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testing_support {

inline std::filesystem::path windows_program(const std::string& exe) {
  return std::filesystem::path(SPAJAK_SOURCE_DIR) / "build-windows" / exe;
}

inline std::string wine_run() {
  return std::string(SPAJAK_SOURCE_DIR) + "/scripts/wine-run";
}

inline bool windows_required() {
  const char* v = std::getenv("SPAJAK_REQUIRE_WINDOWS");
  return v != nullptr && std::string(v) == "1";
}

// A Linux path as a Windows program under wine sees it (drive Z: is the root folder).
inline std::string wine_path(const std::filesystem::path& path) {
  std::string out = "Z:" + std::filesystem::absolute(path).string();
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

}  // namespace testing_support

// Skips the test (or fails it, when the Windows build is required) unless `exe` has been
// built and wine is installed.
#define REQUIRE_WINDOWS_PROGRAM(exe)                                                              \
  do {                                                                                            \
    const std::filesystem::path program_ = testing_support::windows_program(exe);                 \
    std::string why_;                                                                             \
    if (!std::filesystem::exists(program_))                                                       \
      why_ = program_.string() + " is not built (scripts/build-windows)";                         \
    else if (std::system("command -v wine >/dev/null 2>&1") != 0)                                 \
      why_ = "wine is not installed (scripts/install-deps)";                                      \
    if (!why_.empty()) {                                                                          \
      if (testing_support::windows_required()) FAIL() << why_ << " and SPAJAK_REQUIRE_WINDOWS=1"; \
      GTEST_SKIP() << why_;                                                                       \
    }                                                                                             \
  } while (false)
