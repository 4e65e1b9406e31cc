// The message window: a framed one-line message at rows 15-19, columns 30-72 that
// waits a second, n seconds, until a key, or stays standing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime.h"

namespace tables {

using platform::Runtime;

// The message window's modes: how it looks and how long it stands.
enum class OknoMode {
  kOneSecond,  // white text in a black-on-white frame, up to 1 second (a key ends it)
  kSeconds,    // red text in a red frame, up to n seconds (a key ends it)
  kUntilKey,   // yellow text in a red frame, until a key
  kStanding,   // drawn and left standing, no wait, nothing restored
};
bool _OKNO_(Runtime& rt, std::string_view text, OknoMode mode, double seconds = 0);

// Text alone: white on black in a black-on-white frame, up to 1 second, screen restored.
bool _OKNO_(Runtime& rt, std::string_view text);
// A number: 1 as the text alone; 0 red frame, yellow text, until a key; any other n red
// frame, red text, up to n seconds. The screen is restored afterwards.
bool _OKNO_(Runtime& rt, std::string_view text, double seconds);
// Any other mode (a text): drawn without waiting and left standing.
bool _OKNO_(Runtime& rt, std::string_view text, std::string_view standing);

// A framed list of lines under a title, in the colours of a message that waits for a key:
// for what the user must read before going on (the files a merge left out). At most 16 lines
// are shown, the last of them saying how many more there are; long lines are cut to the
// frame. Waits for a key; the screen is restored afterwards.
void _OKNO_LISTA(Runtime& rt, std::string_view title, const std::vector<std::string>& lines);

}  // namespace tables
