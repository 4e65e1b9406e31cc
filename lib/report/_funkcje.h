// The printer prompt (DRUKOWAC) with its readiness test and port menu, and the left-margin
// prompt (MARGINES).
#pragma once

#include <string>

#include "platform/runtime.h"

namespace report {

using platform::Runtime;

// What the printing code keeps between prints: the port chosen in the printer prompt's
// menu, "LPT1" or "LPT2", or "" until one is chosen. The caller owns it (the viewer keeps
// one for as long as it runs).
struct PrintState {
  std::string port;
};

// Asks the user to prepare the printer and confirm with a key (a Space typed ahead goes on
// at once). True when printing may start: the default printer is ready, the chosen port is
// "LPT2", or "DRUKUJ.TXT" exists. With "LPT.TXT", Tab offers the port menu and the chosen
// port is opened as the printer file. A printer that is not ready is told and tested once
// more after a key; Esc returns false. The prompt is left on the screen.
bool DRUKOWAC(Runtime& rt, PrintState& state);

// Asks for a left margin of 0 to 99; that many blanks, or "" (also after Esc).
std::string MARGINES(Runtime& rt);

}  // namespace report
