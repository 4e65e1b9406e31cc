// Fuzzes the vat.ini parser: any bytes must parse without a fault, every lookup must
// answer, and the contents written back must parse to the same contents.
// fuzz-sources: lib/report/inifiles.cpp platform/posix/os_posix.cpp platform/text.cpp
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lib/report/inifiles.h"

namespace {

bool same(const report::TINIFILE_X& a, const report::TINIFILE_X& b) {
  const auto& x = a.Contents();
  const auto& y = b.Contents();
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i].is_section != y[i].is_section || x[i].section != y[i].section ||
        x[i].entries.size() != y[i].entries.size())
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  report::TINIFILE_X ini = report::TINIFILE_X::FromBytes("vat.ini", bytes);
  for (const char* section : {"", "System", "KASA1"}) {
    (void)ini.ReadString(section, "PrinterName");
    (void)ini.ReadNumber(section, "Com1IpPort");
    (void)ini.ReadDate(section, "Data");
    (void)ini.ReadBool(section, "Flag");
  }
  // Whatever was read survives a write and a new read: sections and their entry counts.
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("ini_fuzz_" + std::to_string(getpid()) + ".ini");
  ini.WriteString("System", "PrinterName", "LPT2");
  ini.WriteNumber("", "Com1IpPort", 9100);
  if (!ini.UpdateFile(path)) std::abort();
  std::optional<report::TINIFILE_X> again = report::TINIFILE_X::New("vat.ini", path);
  if (!again || !same(ini, *again)) std::abort();
  if (again->ReadString("System", "PrinterName") != ini.ReadString("System", "PrinterName"))
    std::abort();
  return 0;
}
