// What the merged document needs across one run, owned by MAIN and handed to each step that
// reads or fills it: the writer's options chosen on the company form, the generation time
// and the row buffer through which the reader fills the merge work table.
#pragma once

#include <string>

#include "platform/session.h"

namespace app {

struct JpkSession {
  std::string J_USUN_PL = "1";  // Polish letter conversion option of the document writer
  std::string M_CEL = "1";      // purpose of the filing: 1 new, 2 correction
  std::string DATA_WYT;         // generation time yyyy-mm-ddThh:mm:ss
  // Written and never read: kept as the documented trace of the last amount line read (POLE)
  // and of the last field a row append filled (PX) from its row-buffer member (PY).
  std::string POLE;          // row-buffer member the reader fills with an amount
  std::string PX;            // table field being filled during a row append
  std::string PY;            // row-buffer member that supplies it
  platform::NamedTexts row;  // the row buffer: M_S_Z, M_LP_OLD, ... M_X
};

}  // namespace app
