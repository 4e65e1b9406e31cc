// The computer's name as Windows reports it (the DNS host name, else the NetBIOS name).
#include <windows.h>

#include "platform/host_name.h"
#include "platform/win32/win_text.h"

namespace platform {

std::string host_name() {
  wchar_t name[256];
  DWORD size = sizeof name / sizeof name[0];
  if (GetComputerNameExW(ComputerNameDnsHostname, name, &size) && size > 0)
    return win32::utf8_from_wide(std::wstring_view(name, size));
  size = sizeof name / sizeof name[0];
  if (GetComputerNameW(name, &size)) return win32::utf8_from_wide(std::wstring_view(name, size));
  return "";
}

}  // namespace platform
