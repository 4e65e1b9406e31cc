// The words for write problems, the same on every system.
#include "platform/atomic_file.h"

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

}  // namespace platform
