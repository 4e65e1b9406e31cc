// A file written whole or not at all: the bytes go to a temporary file beside the target,
// which takes the target's name only when everything was written and flushed to disk. A
// failed or abandoned write (a full disk, the program killed) never leaves a truncated file
// under the target's name. A target that is a device or a pipe is written directly.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Why a file could not be written, in the terms the user is told.
enum class WriteProblem { kNone, kDiskFull, kReadOnly, kNoFolder, kInUse, kOther };

// "brak miejsca na dysku", "tylko do odczytu", "brak folderu", "plik w uzyciu", "blad zapisu".
const char* problem_text(WriteProblem problem);
WriteProblem problem_of_errno(int error_number);

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // abandons a file that was not committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool open(const std::filesystem::path& target);
  bool write(std::string_view bytes);
  // Flushes, syncs and renames the temporary file to the target. False (the temporary file
  // removed, the target as it was) when anything failed since open.
  bool commit();
  // Removes the temporary file; the target stays as it was.
  void abandon();

  bool is_open() const { return fd_ >= 0; }
  WriteProblem problem() const { return problem_; }
  const std::string& error() const { return error_; }

 private:
  bool flush();
  // Writes the bytes to the open file, all of them, or records the problem; per system.
  bool write_through(const char* data, size_t size);
  bool fail(const char* what, int error_number);

  int fd_ = -1;
  int partial_slot_ = -1;  // where a fatal signal finds the temporary file
  bool direct_ = false;    // a device or pipe: no temporary file
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::vector<char> buffer_;
  size_t used_ = 0;
  WriteProblem problem_ = WriteProblem::kNone;
  std::string error_;
};

// Removes every temporary file still being written. Safe to call from a signal handler; used
// when the program must end at once (a fatal signal, the terminal gone).
void remove_partial_files();

}  // namespace platform
