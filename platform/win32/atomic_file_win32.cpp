// Whole-or-nothing files on Windows: a temporary file in the target's folder
// (".name.<pid>.<n>.tmp"), FlushFileBuffers, then MoveFileExW over the target. Nobody else
// may write the temporary file while it is written; it may be deleted, so that a program
// ending at once removes it with its handle still open. A target that is open in another
// program cannot be replaced, which the system refuses by itself.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/file_hold.h"
#include "platform/files.h"
#include "platform/win32/win_text.h"

namespace platform {
namespace {

constexpr size_t kBufferSize = 1 << 16;

// Temporary files being written, kept where a console control handler can reach them: a
// fixed table of plain wide-character arrays, so removing them needs no allocation.
constexpr int kPartialSlots = 8;
constexpr size_t kPartialPath = 4096;
wchar_t g_partial[kPartialSlots][kPartialPath];
std::atomic<bool> g_partial_used[kPartialSlots];

int register_partial(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  if (text.size() >= kPartialPath) return -1;
  for (int i = 0; i < kPartialSlots; ++i) {
    if (g_partial_used[i].load()) continue;
    std::memcpy(g_partial[i], text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    g_partial_used[i].store(true);
    return i;
  }
  return -1;
}

void unregister_partial(int slot) {
  if (slot >= 0) g_partial_used[slot].store(false);
}

HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

WriteProblem problem_of_windows_error(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return WriteProblem::kDiskFull;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NOT_READY:
      return WriteProblem::kReadOnly;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
      return WriteProblem::kNoFolder;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_BUSY:
      return WriteProblem::kInUse;
    default:
      return WriteProblem::kOther;
  }
}

}  // namespace

void remove_partial_files() {
  for (int i = 0; i < kPartialSlots; ++i) {
    if (g_partial_used[i].load()) {
      DeleteFileW(g_partial[i]);
      g_partial_used[i].store(false);
    }
  }
}

AtomicFile::~AtomicFile() {
  abandon();
}

// error_number is a Windows error code here (GetLastError).
bool AtomicFile::fail(const char* what, int error_number) {
  if (problem_ == WriteProblem::kNone) {
    const DWORD code = static_cast<DWORD>(error_number);
    problem_ = problem_of_windows_error(code);
    error_ = std::string(what) + " " + target_.string() + ": " + win32::error_text(code);
  }
  return false;
}

bool AtomicFile::open(const std::filesystem::path& target) {
  abandon();
  target_ = target;
  problem_ = WriteProblem::kNone;
  error_.clear();
  used_ = 0;
  direct_ = false;
  if (target.empty()) return fail("nie mozna utworzyc", ERROR_PATH_NOT_FOUND);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return fail("nie mozna utworzyc", ERROR_ACCESS_DENIED);
  // A device (a printer port, NUL) is written directly.
  HANDLE probe = CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    direct_ = GetFileType(probe) != FILE_TYPE_DISK;
    CloseHandle(probe);
  }
  HANDLE h = INVALID_HANDLE_VALUE;
  if (direct_) {
    h = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail("nie mozna otworzyc", GetLastError());
  } else {
    // A name of this process's own; one left by a killed process of the same number is
    // stepped over.
    DWORD error = ERROR_FILE_EXISTS;
    for (int n = 0; n < 100 && h == INVALID_HANDLE_VALUE; ++n) {
      const std::string name = "." + utf8_name(target.filename()) + "." +
                               std::to_string(GetCurrentProcessId()) + "." + std::to_string(n) +
                               ".tmp";
      temporary_ = target.parent_path() / win32::wide_from_utf8(name);
      h = CreateFileW(temporary_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
      }
    }
    if (h == INVALID_HANDLE_VALUE) {
      temporary_.clear();
      return fail("nie mozna utworzyc", error);
    }
  }
  fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd_ < 0) {
    CloseHandle(h);
    if (!temporary_.empty()) DeleteFileW(temporary_.c_str());
    temporary_.clear();
    return fail("nie mozna utworzyc", ERROR_TOO_MANY_OPEN_FILES);
  }
  if (!direct_) partial_slot_ = register_partial(temporary_);
  buffer_.resize(kBufferSize);
  return true;
}

bool AtomicFile::write_through(const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
    if (!WriteFile(handle_of(fd_), data + done, chunk, &n, nullptr) || n == 0) {
      const DWORD error =
          n == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL : GetLastError();
      return fail("zapis do", static_cast<int>(error));
    }
    done += n;
  }
  return true;
}

bool AtomicFile::commit() {
  if (fd_ < 0) return false;
  bool ok = problem_ == WriteProblem::kNone && flush();
  if (ok && !direct_ && !FlushFileBuffers(handle_of(fd_)))
    ok = fail("zapis do", static_cast<int>(GetLastError()));
  ::_close(fd_);
  fd_ = -1;
  if (!direct_) {
    // Windows refuses to replace a read-only file; asked first, so on every file system.
    const DWORD attributes = GetFileAttributesW(target_.c_str());
    if (ok && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
      ok = fail("zapis do", ERROR_ACCESS_DENIED);
    if (ok && !MoveFileExW(temporary_.c_str(), target_.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      DWORD error = GetLastError();
      // Replacing a file another program has open is refused as "access denied".
      if (error == ERROR_ACCESS_DENIED && file_in_use(target_)) error = ERROR_SHARING_VIOLATION;
      ok = fail("zapis do", static_cast<int>(error));
    }
    if (!ok) DeleteFileW(temporary_.c_str());
    unregister_partial(partial_slot_);
    partial_slot_ = -1;
    temporary_.clear();
  }
  return ok;
}

void AtomicFile::abandon() {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) DeleteFileW(temporary_.c_str());
  temporary_.clear();
  unregister_partial(partial_slot_);
  partial_slot_ = -1;
  used_ = 0;
}

}  // namespace platform
