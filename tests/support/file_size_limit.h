// Limits the size of files this process writes, as a full disk would: a write past the
// limit fails with EFBIG instead of ending the process. Windows has no such limit: there
// the class does nothing and kFileSizeLimitWorks tells tests to skip.
#pragma once

#if defined(_WIN32)

#include <cstdint>

namespace testing_support {

constexpr bool kFileSizeLimitWorks = false;

class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t) {}
};

}  // namespace testing_support

#else

#include <sys/resource.h>

#include <csignal>

namespace testing_support {

constexpr bool kFileSizeLimitWorks = true;

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

}  // namespace testing_support

#endif
