// Whole-or-nothing files on POSIX: a hidden temporary file in the target's folder
// (".name.<pid>.<n>.tmp"), fsync, then rename over the target.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/file_hold.h"

namespace platform {
namespace {

constexpr size_t kBufferSize = 1 << 16;
// A large file's bytes are sent on to the disk in steps of this size while it is written,
// so that the sync at its end has little left to wait for.
constexpr off_t kWritebackStep = off_t{8} << 20;

// Writes all `size` bytes; false (errno set, ENOSPC for a write that took nothing) when
// that failed.
bool write_fully(int fd, const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
#ifdef __linux__
  // Each step of the file completed by this write starts on its way to the disk now; the
  // program does not wait for it.
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  if (end > 0) {
    const off_t begin = end - static_cast<off_t>(size);
    for (off_t step = begin / kWritebackStep + 1; step <= end / kWritebackStep; ++step)
      ::sync_file_range(fd, (step - 1) * kWritebackStep, kWritebackStep, SYNC_FILE_RANGE_WRITE);
  }
#endif
  return true;
}

// Temporary files being written, kept where a signal handler can reach them: a fixed table
// of plain character arrays, so removing them needs no allocation and no lock.
constexpr int kPartialSlots = 8;
constexpr size_t kPartialPath = 4096;
char g_partial[kPartialSlots][kPartialPath];
std::atomic<bool> g_partial_used[kPartialSlots];

int register_partial(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.size() >= kPartialPath) return -1;
  for (int i = 0; i < kPartialSlots; ++i) {
    if (g_partial_used[i].load()) continue;
    std::memcpy(g_partial[i], text.c_str(), text.size() + 1);
    g_partial_used[i].store(true);
    return i;
  }
  return -1;
}

void unregister_partial(int slot) {
  if (slot >= 0) g_partial_used[slot].store(false);
}

}  // namespace

void remove_partial_files() {
  for (int i = 0; i < kPartialSlots; ++i) {
    if (g_partial_used[i].load()) {
      ::unlink(g_partial[i]);
      g_partial_used[i].store(false);
    }
  }
}
AtomicFile::~AtomicFile() {
  abandon();
}

bool AtomicFile::fail(const char* what, int error_number) {
  if (problem_ == WriteProblem::kNone) {
    problem_ = problem_of_errno(error_number);
    error_ = std::string(what) + " " + target_.string() + ": " + std::strerror(error_number);
  }
  return false;
}

bool AtomicFile::open(const std::filesystem::path& target) {
  abandon();
  target_ = target;
  problem_ = WriteProblem::kNone;
  error_.clear();
  used_ = 0;
  if (target.empty()) return fail("nie mozna utworzyc", ENOENT);
  struct stat st {};
  direct_ = ::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
  if (direct_) {
    fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) return fail("nie mozna otworzyc", errno);
  } else {
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      return fail("nie mozna utworzyc", EISDIR);
    // A name of this process's own; one left by a killed process of the same number is
    // stepped over.
    for (int n = 0; n < 100 && fd_ < 0; ++n) {
      const std::string name = "." + target.filename().string() + "." + std::to_string(::getpid()) +
                               "." + std::to_string(n) + ".tmp";
      temporary_ = target.parent_path() / name;
      fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
      temporary_.clear();
      return fail("nie mozna utworzyc", errno);
    }
    partial_slot_ = register_partial(temporary_);
    hold_open_descriptor(fd_);
  }
  buffer_.resize(kBufferSize);
  return true;
}

bool AtomicFile::write_through(const char* data, size_t size) {
  return write_fully(fd_, data, size) || fail("zapis do", errno);
}

bool AtomicFile::commit() {
  if (fd_ < 0) return false;
  bool ok = problem_ == WriteProblem::kNone && flush();
  if (ok && !direct_ && ::fsync(fd_) != 0) ok = fail("zapis do", errno);
  if (::close(fd_) != 0 && ok) ok = fail("zamkniecie", errno);
  fd_ = -1;
  if (!direct_) {
    if (ok && ::rename(temporary_.c_str(), target_.c_str()) != 0) ok = fail("zapis do", errno);
    if (!ok) ::unlink(temporary_.c_str());
    unregister_partial(partial_slot_);
    partial_slot_ = -1;
    temporary_.clear();
  }
  return ok;
}

void AtomicFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  unregister_partial(partial_slot_);
  partial_slot_ = -1;
  used_ = 0;
}

}  // namespace platform
