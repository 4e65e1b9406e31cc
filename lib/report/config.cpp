// The configuration class over vat.ini and the lookup of one setting.
#include "lib/report/config.h"

#include <array>

#include "platform/host_name.h"

namespace report {
namespace {

// The logical names the program may ask for, with their keys in the file.
constexpr std::array<Config::Key, 11> kKeys{{
    {"", "", true, false},
    {"TERMINAL_MODE", "Mode", true, false},
    {"PRINTERNAME", "PrinterName", false, false},
    {"PRINTERTYPE", "PrinterType", false, false},
    {"ELTRONNAME", "PrinterName", false, false},
    {"ELTRONTYPE", "PrinterType", false, false},
    {"SERPROXY_MODE", "SerProxy", false, false},
    {"COM1_PORT", "Com1IpPort", false, true},
    {"COM1_ADDR", "Com1IpAddr", false, false},
    {"COM2_PORT", "Com2IpPort", false, true},
    {"COM2_ADDR", "Com2IpAddr", false, false},
}};

// The fallback section for every setting, and the only section read for keys marked system_only.
constexpr std::string_view kSystem = "System";

// New gives no object only for an empty file name, and then an object parsed from no bytes is used
// instead, so ini_ always has contents to search.
TINIFILE_X open_ini(Runtime& rt) {
  std::optional<TINIFILE_X> ini =
      TINIFILE_X::New(Config::cFileName, rt.files.resolve(Config::cFileName));
  return ini ? std::move(*ini) : TINIFILE_X::FromBytes(Config::cFileName, "");
}

}  // namespace

// The file is read once here; ReadValue and SaveValue work on the copy in memory until Commit
// writes it.
Config::Config(Runtime& rt) : rt_(rt), ini_(open_ini(rt)) {}

const Config::Key& Config::find(std::string_view name) {
  // Names match exactly and with case, so "printername" is not found.
  for (const Key& row : kKeys)
    if (row.name == name) return row;
  // A name outside the table is a mistake in the program: say so and end it.
  rt_.out.set_echo(true);
  rt_.out.new_line({std::string(30, '=')});
  rt_.out.new_line({"Testerze sprawdz parametr ", name});
  rt_.out.new_line();
  rt_.keys.wait(0);
  rt_.tables.close_all();
  throw ProgramEnd("unknown setting " + std::string(name));
}

std::optional<CfgValue> Config::ReadValue(std::string_view section, std::string_view name) {
  const Key& key = find(name);
  std::optional<std::string> text;
  if (key.system_only) {
    text = ini_.ReadString(kSystem, key.ini_key);
  } else {
    text = ini_.ReadString(section, key.ini_key);
    // A key that is present but empty in the section also falls back; if System lacks the key, the
    // result is nothing rather than the empty text.
    if (!text || text->empty()) text = ini_.ReadString(kSystem, key.ini_key);
  }
  if (!text) return std::nullopt;
  // Number keys keep only the leading number: "9100 tcp" gives 9100, and text with no number gives
  // 0.
  if (key.number) return leading_number(*text);
  return *text;
}

std::optional<CfgValue> Config::SaveValue(std::string_view section, std::string_view name,
                                          const CfgValue& value) {
  // The previous value is read before the write, else the new one would come back; it may come
  // from System even though the write goes to section.
  std::optional<CfgValue> previous = ReadValue(section, name);
  const Key& key = find(name);
  if (const double* n = std::get_if<double>(&value))
    ini_.WriteNumber(section, key.ini_key, *n);
  else
    ini_.WriteString(section, key.ini_key, std::get<std::string>(value));
  return previous;
}

bool Config::Commit() {
  // Without this call, every SaveValue change made on this object is lost.
  return ini_.UpdateFile(rt_.files.resolve(cFileName));
}

std::string workstation_name(const platform::Environment& env) {
  auto it = env.find("COMPUTERNAME");
  if (it != env.end() && !it->second.empty()) return it->second;
  return platform::host_name();
}

std::string GETCFGVALUE(Runtime& rt, std::string_view name, std::string_view section) {
  // A new Config per call reads the file again each time; a number such as 9100 comes back as
  // "9100".
  std::optional<CfgValue> v = Config(rt).ReadValue(section, name);
  if (!v) return "";
  if (const double* n = std::get_if<double>(&*v)) return shortest_number(*n);
  return std::get<std::string>(*v);
}

std::string GETCFGVALUE(Runtime& rt, std::string_view name) {
  return GETCFGVALUE(rt, name, workstation_name(rt.files.env()));
}

}  // namespace report
