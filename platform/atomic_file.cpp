// Write problems as the user is told them, the same on every system.
#include "platform/atomic_file.h"

#include <cerrno>

namespace platform {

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
