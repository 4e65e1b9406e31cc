// Table file access on Windows: ReadFile/WriteFile at offsets and LockFileEx byte-range locks.
// Windows locks are mandatory (a locked byte cannot be read or written through another
// handle), which does no harm here: every lock lies past any data (see platform/dbf/table.cpp).
#include <windows.h>

#include "platform/dbf/os_file.h"
#include "platform/win32/win_text.h"

namespace platform::dbf {

namespace {

// Turns the integer handle kept by OsFile back into a Windows HANDLE for each call.
HANDLE handle_of(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// Splits a 64-bit offset into the two 32-bit halves Windows wants, so every read, write and lock
// names its own position with no separate seek. Offset 0x100000010 gives Offset 0x10 and
// OffsetHigh 1.
OVERLAPPED at(uint64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  o.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return o;
}

// Shared reading and writing: several programs work on one table under locks. No delete
// sharing: an open table cannot be deleted or replaced.
HANDLE open_handle(const std::filesystem::path& file, DWORD disposition) {
  return CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::unique_ptr<OsFile> OsFile::open_existing(const std::filesystem::path& file,
                                              OsOpenStatus* status, std::string* error) {
  // A directory is refused before CreateFileW, so it reports "not a regular file" and kFailed
  // rather than whatever error opening it would give.
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *status = OsOpenStatus::kFailed;
    if (error) *error = "cannot open " + file.string() + ": not a regular file";
    return nullptr;
  }
  HANDLE h = open_handle(file, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) {
    // Only file-not-found and path-not-found count as kMissing. Any other failure, such as access
    // denied or a sharing violation, is kFailed.
    const DWORD code = GetLastError();
    *status = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? OsOpenStatus::kMissing
                                                                           : OsOpenStatus::kFailed;
    if (error) *error = "cannot open " + file.string() + ": " + win32::error_text(code);
    return nullptr;
  }
  // Names that open as devices, pipes or consoles are refused. The handle is closed first, so
  // nothing leaks.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    *status = OsOpenStatus::kFailed;
    if (error) *error = "cannot open " + file.string() + ": not a regular file";
    return nullptr;
  }
  *status = OsOpenStatus::kOk;
  return std::unique_ptr<OsFile>(new OsFile(reinterpret_cast<intptr_t>(h), file.string()));
}

std::unique_ptr<OsFile> OsFile::open_or_create(const std::filesystem::path& file,
                                               std::string* error) {
  // OPEN_ALWAYS opens an existing file with its contents kept, or creates an empty one.
  HANDLE h = open_handle(file, OPEN_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) {
    if (error) *error = "cannot create " + file.string() + ": " + win32::error_text(GetLastError());
    return nullptr;
  }
  return std::unique_ptr<OsFile>(new OsFile(reinterpret_cast<intptr_t>(h), file.string()));
}

OsFile::~OsFile() {
  CloseHandle(handle_of(handle_));
}

bool OsFile::fail(const char* what) {
  // GetLastError is read here, before any other call can change it. fail always returns false, so
  // callers can write return fail(...).
  error_ = std::string(what) + " " + name_ + ": " + win32::error_text(GetLastError());
  return false;
}

bool OsFile::read_at(uint64_t offset, void* buffer, size_t n, size_t* got) {
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < n) {
    OVERLAPPED o = at(offset + done);
    DWORD r = 0;
    // Each call moves at most 1 GiB so the count fits a DWORD. A 3 GiB read takes three calls.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30));
    if (!ReadFile(handle_of(handle_), out + done, chunk, &r, &o)) {
      // Reading at or past the end fails with ERROR_HANDLE_EOF. That is a short read, not an
      // error: *got says how much arrived.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      *got = done;
      return fail("cannot read");
    }
    if (r == 0) break;
    done += r;
  }
  *got = done;
  return true;
}

bool OsFile::write_at(uint64_t offset, const void* buffer, size_t n) {
  const char* in = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < n) {
    OVERLAPPED o = at(offset + done);
    DWORD w = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30));
    if (!WriteFile(handle_of(handle_), in + done, chunk, &w, &o)) return fail("cannot write");
    // A write that reports success but moves no bytes would loop forever, so it is reported as a
    // full disk.
    if (w == 0) {
      SetLastError(ERROR_DISK_FULL);
      return fail("cannot write");
    }
    done += w;
  }
  return true;
}

bool OsFile::size(uint64_t* bytes) {
  LARGE_INTEGER s;
  if (!GetFileSizeEx(handle_of(handle_), &s)) return fail("cannot query the size of");
  *bytes = static_cast<uint64_t>(s.QuadPart);
  return true;
}

bool OsFile::truncate(uint64_t bytes) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(bytes);
  // SetEndOfFile cuts the file or lengthens it, to exactly `bytes`, at the file pointer just set.
  if (!SetFilePointerEx(handle_of(handle_), to, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(handle_of(handle_)))
    return fail("cannot truncate");
  return true;
}

// LockFileEx locks belong to the handle, as the engine wants: two opens of one file conflict
// even inside one process.
bool OsFile::try_lock(uint64_t offset, uint64_t length, LockKind kind, bool* conflict) {
  *conflict = false;
  OVERLAPPED o = at(offset);
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY;
  if (kind == LockKind::kWrite) flags |= LOCKFILE_EXCLUSIVE_LOCK;
  // The length is split like an offset. LOCKFILE_FAIL_IMMEDIATELY means a held range returns at
  // once instead of waiting.
  if (!LockFileEx(handle_of(handle_), flags, 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
                  static_cast<DWORD>(length >> 32), &o)) {
    const DWORD code = GetLastError();
    // These codes mean another handle holds the range. They set *conflict and a plain message; any
    // other failure carries the system's text.
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_SHARING_VIOLATION ||
        code == ERROR_IO_PENDING) {
      *conflict = true;
      error_ = name_ + " is locked by another program";
      return false;
    }
    return fail("cannot lock");
  }
  return true;
}

void OsFile::unlock(uint64_t offset, uint64_t length) {
  // Failure is ignored. Windows unlocks only a range that matches an earlier lock's offset and
  // length exactly.
  OVERLAPPED o = at(offset);
  UnlockFileEx(handle_of(handle_), 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
               static_cast<DWORD>(length >> 32), &o);
}

}  // namespace platform::dbf
