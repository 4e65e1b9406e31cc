// Windows forms of the operating-system calls shared code needs (see platform/os.h). Names
// and environment values reach the program as UTF-8, the form the rest of it speaks.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "platform/os.h"
#include "platform/win32/win_text.h"

namespace platform {

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
  if (path.empty() || mode == nullptr) return nullptr;
  std::wstring wide_mode;
  for (const char* m = mode; *m != '\0'; ++m) wide_mode += static_cast<wchar_t>(*m);
  // Binary unless asked otherwise: the program writes its own line ends.
  if (wide_mode.find(L'b') == std::wstring::npos && wide_mode.find(L't') == std::wstring::npos)
    wide_mode += L'b';
  // Not inherited by programs this one starts (printers, viewers).
  wide_mode += L'N';
  return ::_wfopen(path.c_str(), wide_mode.c_str());
}

bool seek_file(std::FILE* file, int64_t offset) {
  return ::_fseeki64(file, offset, SEEK_SET) == 0;
}

DateTime local_time(std::time_t moment) {
  std::tm local{};
  if (::localtime_s(&local, &moment) != 0) return DateTime{1970, 1, 1, 0, 0, 0, 0};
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
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return env;
  for (const wchar_t* e = block; *e != L'\0';) {
    const std::wstring_view item(e);
    e += item.size() + 1;
    // Entries such as "=C:=C:\work" (the current folder of each drive) have no name.
    const size_t eq = item.find(L'=', 1);
    if (item.empty() || item[0] == L'=' || eq == std::wstring_view::npos) continue;
    std::string name = win32::utf8_from_wide(item.substr(0, eq));
    // Windows names are case-blind ("Path", "ComputerName"); the program asks in upper case.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    env[name] = win32::utf8_from_wide(item.substr(eq + 1));
  }
  FreeEnvironmentStringsW(block);
  return env;
}

std::filesystem::path drive_root(char letter, const Environment&) {
  const wchar_t root[] = {static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(letter))),
                          L':', L'\\', L'\0'};
  return std::filesystem::path(root);
}

}  // namespace platform
