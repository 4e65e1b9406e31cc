// Holds on open files through Linux open-file-description locks: a read lock over the whole
// file while it is open; a file is in use when a write lock over it would conflict.
#include <fcntl.h>
#include <unistd.h>

#include "platform/file_hold.h"

namespace platform {

bool hold_open_descriptor(int fd) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end of any size
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool hold_open_file(std::FILE* file) {
  return file != nullptr && hold_open_descriptor(::fileno(file));
}

bool file_in_use(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;
  const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

}  // namespace platform
