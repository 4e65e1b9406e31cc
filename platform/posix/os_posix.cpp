// POSIX forms of the operating-system calls shared code needs (see platform/os.h).
#include <sys/types.h>

#include <cctype>

#include "platform/os.h"

// POSIX defines environ, but no standard header is required to declare it.
extern char** environ;

namespace platform {

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
  // An empty path gives nullptr, as a failed fopen would, without asking the system.
  return path.empty() ? nullptr : std::fopen(path.c_str(), mode);
}

bool seek_file(std::FILE* file, int64_t offset) {
  // fseeko takes off_t, so offsets past 2 GiB work where off_t is 64 bits.
  return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

DateTime local_time(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  // tm counts years from 1900 and months from 0. The last field is always 0.
  return DateTime{local.tm_year + 1900,
                  local.tm_mon + 1,
                  local.tm_mday,
                  local.tm_hour,
                  local.tm_min,
                  local.tm_sec,
                  0};
}

Environment process_environment() {
  Environment env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string item = *e;
    const size_t eq = item.find('=');
    // Entries without '=' are skipped. For a repeated name the later entry wins.
    if (eq != std::string::npos) env[item.substr(0, eq)] = item.substr(eq + 1);
  }
  return env;
}

std::filesystem::path drive_root(char letter, const Environment& env) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  // Letter 'd' looks up SPAJAK_DRIVE_D, and an empty value counts as unset. Drive C then falls
  // back to HOME; any other drive gives an empty path.
  auto it = env.find(std::string("SPAJAK_DRIVE_") + upper);
  if (it != env.end() && !it->second.empty()) return it->second;
  if (upper == 'C') {
    it = env.find("HOME");
    if (it != env.end()) return it->second;
  }
  return {};
}

}  // namespace platform
