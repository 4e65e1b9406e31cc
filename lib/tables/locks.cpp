// Opening, locking and appending with bounded retries.
#include "lib/tables/locks.h"

#include <functional>
#include <string>

#include "lib/tables/_fun1.h"
#include "platform/message_area.h"

namespace tables {

// The message area is saved before the notice, so both returns restore it. With attempts 3 there
// are at most three opens, each failure followed by a one-second wait. With 0 it keeps trying for
// as long as the failure is a conflict.
bool NET_USE(Runtime& rt, std::string_view file, std::string_view alias, bool exclusive,
             int attempts) {
  platform::SavedRect saved =
      rt.screen.save(platform::message_area::kTop, platform::message_area::kLeft,
                     platform::message_area::kSavedBottom, platform::message_area::kRight);
  const std::string upper = platform::upper_ascii(file);
  // rfind with position 0 is a prefix test.
  if (exclusive && upper.rfind("ROB\\", 0) != 0 && upper.rfind("STRUKT", 0) != 0)
    _OKNO_(rt, "Otwieram plik " + std::string(file) + ".dbf", "...");
  const auto mode = exclusive ? platform::dbf::Mode::kExclusive : platform::dbf::Mode::kShared;
  const auto path = rt.files.resolve(std::string(file) + ".dbf");
  for (int left = attempts;;) {
    if (rt.tables.use(path, alias, mode)) {
      rt.screen.restore(saved);
      return true;
    }
    // Only a table held by another program can become free; a missing or damaged file
    // will not, so waiting for it would only keep the user waiting.
    if (rt.tables.last_status() != platform::dbf::OpenStatus::kConflict) break;
    rt.keys.wait(1);
    if (attempts != 0 && --left <= 0) break;
  }
  rt.screen.restore(saved);
  return false;
}

std::string open_problem(const Runtime& rt) {
  using platform::dbf::OpenStatus;
  switch (rt.tables.last_status()) {
    case OpenStatus::kConflict:
      return "w uzyciu";
    case OpenStatus::kCorrupt:
      return "uszkodzony";
    case OpenStatus::kMissing:
      return "brak pliku";
    case OpenStatus::kOk:
    case OpenStatus::kIoError:
      break;
  }
  return "blad odczytu";
}

namespace {

// One attempt is made at once, then one every half second. Seconds 1 gives an attempt at the
// start, then at s 1 and s 0.5 with a wait after each, three in all. Seconds 0 keeps the loop
// going until an attempt succeeds.
bool with_retries(Runtime& rt, double seconds, const std::function<bool()>& attempt) {
  if (attempt()) return true;
  for (double s = seconds; seconds == 0 || s > 0; s -= 0.5) {
    if (attempt()) return true;
    rt.keys.wait(0.5);
  }
  return false;
}

}  // namespace

// The current table is looked up on each attempt; with none open, the attempt fails.
bool REC_LOCK(Runtime& rt, double seconds) {
  return with_retries(rt, seconds, [&] {
    auto* t = rt.tables.current();
    return t && t->lock_record();
  });
}

// An append counts only when net_err reports no error afterwards.
bool ADD_REC(Runtime& rt, double seconds) {
  return with_retries(rt, seconds,
                      [&] { return rt.tables.append_blank() && !rt.tables.net_err(); });
}

}  // namespace tables
