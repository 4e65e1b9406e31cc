// Holds on open files on Windows. The system itself refuses to delete or replace a file that
// is open without delete sharing (as every file of this program is), so taking a hold needs
// nothing more; a file is in use when it cannot be opened with no sharing at all.
#include <windows.h>

#include "platform/file_hold.h"

namespace platform {

bool hold_open_file(std::FILE* file) {
  return file != nullptr;
}

bool hold_open_descriptor(int fd) {
  return fd >= 0;
}

bool file_in_use(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
  }
  CloseHandle(h);
  return false;
}

}  // namespace platform
