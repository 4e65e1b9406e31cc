// Holds on open files on Windows. The system itself refuses to delete or replace a file that
// is open without delete sharing (as every file of this program is). Programs that do not
// share Windows' share modes (a Linux copy of this program beside one under wine) meet only
// through byte-range locks: a hold is also a shared lock on the byte the table engine uses for
// its open mode, and a file is in use when it cannot be opened with no sharing at all or
// that byte cannot be locked exclusively.
#include <io.h>
#include <windows.h>

#include "platform/file_hold.h"

namespace platform {
namespace {

constexpr DWORD kHoldOffset = 0x7FFFFFFF;  // past any data; the table engine's open-mode byte

bool lock_hold_byte(HANDLE handle, DWORD flags) {
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
  OVERLAPPED at{};
  at.Offset = kHoldOffset;
  return LockFileEx(handle, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != FALSE;
}

}  // namespace

bool hold_open_descriptor(int fd) {
  if (fd < 0) return false;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  lock_hold_byte(handle, 0);  // without it the share modes still protect the file
  return true;
}

bool hold_open_file(std::FILE* file) {
  return file != nullptr && hold_open_descriptor(_fileno(file));
}

bool file_in_use(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
  }
  // Opened alone, yet a program outside the share modes may hold a lock on it.
  OVERLAPPED at{};
  at.Offset = kHoldOffset;
  const bool locked = lock_hold_byte(h, LOCKFILE_EXCLUSIVE_LOCK);
  const bool held = !locked && GetLastError() == ERROR_LOCK_VIOLATION;
  if (locked) UnlockFileEx(h, 0, 1, 0, &at);
  CloseHandle(h);
  return held;
}

}  // namespace platform
