// What every system shares of writing a file whole or not at all: the buffering in front of
// the system's writes, and write problems as the user is told them.
#include "platform/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

bool AtomicFile::flush() {
  const size_t used = std::exchange(used_, 0);
  return used == 0 || write_through(buffer_.data(), used);
}

bool AtomicFile::write(std::string_view bytes) {
  if (fd_ < 0 || problem_ != WriteProblem::kNone) return false;
  // A piece at least as large as the buffer goes to the file without a copy.
  if (bytes.size() >= buffer_.size()) return flush() && write_through(bytes.data(), bytes.size());
  while (!bytes.empty()) {
    if (used_ == buffer_.size() && !flush()) return false;
    const size_t n = std::min(bytes.size(), buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
  }
  return true;
}

const char* problem_text(WriteProblem problem) {
  switch (problem) {
    case WriteProblem::kDiskFull:
      return "brak miejsca na dysku";
    case WriteProblem::kReadOnly:
      return "tylko do odczytu";
    case WriteProblem::kNoFolder:
      return "brak folderu";
    case WriteProblem::kInUse:
      return "plik w uzyciu";
    case WriteProblem::kNone:
    case WriteProblem::kOther:
      break;
  }
  return "blad zapisu";
}

WriteProblem problem_of_errno(int e) {
  switch (e) {
    case ENOSPC:
#ifdef EDQUOT  // a quota, where the system has them
    case EDQUOT:
#endif
    case EFBIG:
      return WriteProblem::kDiskFull;
    case EROFS:
    case EACCES:
    case EPERM:
      return WriteProblem::kReadOnly;
    case ENOENT:
    case ENOTDIR:
      return WriteProblem::kNoFolder;
    case EBUSY:
#ifdef ETXTBSY  // a program being run
    case ETXTBSY:
#endif
    case EISDIR:
      return WriteProblem::kInUse;
    default:
      return WriteProblem::kOther;
  }
}

}  // namespace platform
