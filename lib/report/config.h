// The configuration store: the program's setting names mapped onto keys of "vat.ini", looked
// up in the workstation's section and then in "System". GETCFGVALUE is the entry point.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "lib/report/inifiles.h"
#include "platform/runtime.h"

namespace report {

using platform::Runtime;

// A setting's value: text, or a number for the number-type keys.
using CfgValue = std::variant<std::string, double>;

// Thrown after the store was asked for a setting name it does not know: the tester has
// been told on the screen, a key was awaited and the tables are closed; the program ends.
class ProgramEnd : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Config {
 public:
  // Reads "vat.ini" of the current folder (creating it empty when missing).
  explicit Config(Runtime& rt);

  static constexpr std::string_view cFileName = "vat.ini";

  // The setting `name` (a logical name of the key table, upper case) for a workstation
  // section: "System"-only settings come from "System"; the others from `section` and,
  // when missing or empty there, from "System". Nothing when the key is missing.
  // An unknown name ends the program (ProgramEnd) after telling the tester.
  std::optional<CfgValue> ReadValue(std::string_view section, std::string_view name);
  // Writes the key of `name` into `section`; returns the previous value as ReadValue reads it.
  std::optional<CfgValue> SaveValue(std::string_view section, std::string_view name,
                                    const CfgValue& value);
  // Writes the file back; false when it cannot be written.
  bool Commit();

  const TINIFILE_X& oIniFile() const { return ini_; }

  // One row of the key table: a logical name, its ini key, whether it is read from
  // "System" only, and whether it holds a number.
  struct Key {
    std::string_view name, ini_key;
    bool system_only, number;
  };

 private:
  const Key& find(std::string_view name);

  Runtime& rt_;
  TINIFILE_X ini_;
};

// The workstation's section name: the environment's COMPUTERNAME when set and not empty,
// else the host name ("" when neither is known, which means the top level of the file).
std::string workstation_name(const platform::Environment& env);

// A setting's value as text ("" when missing; numbers in their shortest form), for the
// workstation's section, or for `section` when given.
std::string GETCFGVALUE(Runtime& rt, std::string_view name);
std::string GETCFGVALUE(Runtime& rt, std::string_view name, std::string_view section);

}  // namespace report
