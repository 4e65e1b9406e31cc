// The ini-file class TINIFILE_X: an INI-style text file of lines ended by CR (LF bytes are
// dropped), read in blocks of 256 bytes, kept as an ordered list of sections, top-level
// keys and comment lines exactly as written, and written back with CR LF line ends.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbf/types.h"

namespace report {

class TINIFILE_X {
 public:
  // One line of the file as kept: a key with its value or a comment (the whole line).
  struct Item {
    enum class Kind { kKey, kComment };
    Kind kind = Kind::kKey;
    std::string name;   // the key, or the comment line
    std::string value;  // the key's value
  };
  // A top-level entry: a key or comment before the first section, or a section.
  struct Entry {
    bool is_section = false;
    Item item;                  // when not a section
    std::string section;        // the section's name
    std::vector<Item> entries;  // the section's keys and comments, in file order
  };

  // Reads and parses `path` (the program's name for it is `file_name`); a missing file is
  // created empty, and one that cannot be created or read gives an empty object. An empty
  // file name writes "No filename passed to TIniFILE_X():New()" to the error output and
  // gives no object.
  static std::optional<TINIFILE_X> New(std::string_view file_name,
                                       const std::filesystem::path& path);
  // Parses bytes as if read from a file of that content.
  static TINIFILE_X FromBytes(std::string_view file_name, std::string_view bytes);

  const std::string& FileName() const { return file_name_; }
  const std::vector<Entry>& Contents() const { return contents_; }

  // The value of a key of a section ("" for the keys before the first section), names
  // compared without regard to case, the first match winning; `def` when either is missing.
  std::optional<std::string> ReadString(std::string_view section, std::string_view key,
                                        std::optional<std::string> def = std::nullopt) const;
  // Replaces or adds a key (see the .cpp for where a new one goes). An empty key writes
  // "Must specify an identifier" to the error output and changes nothing.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // Recreates the file from the contents, every line ended by CR LF. False when it cannot
  // be written.
  bool UpdateFile(const std::filesystem::path& path) const;

  // Typed values, stored as text: a number in its shortest decimal form, a date as
  // yyyymmdd, a logical as ".t." or ".f.". Missing keys (or, for dates, text that is not
  // eight digits of a valid date) give the default.
  std::optional<double> ReadNumber(std::string_view section, std::string_view key,
                                   std::optional<double> def = std::nullopt) const;
  void WriteNumber(std::string_view section, std::string_view key, double value);
  std::optional<platform::dbf::Ymd> ReadDate(
      std::string_view section, std::string_view key,
      std::optional<platform::dbf::Ymd> def = std::nullopt) const;
  void WriteDate(std::string_view section, std::string_view key, platform::dbf::Ymd value);
  std::optional<bool> ReadBool(std::string_view section, std::string_view key,
                               std::optional<bool> def = std::nullopt) const;
  void WriteBool(std::string_view section, std::string_view key, bool value);

 private:
  class Parser;
  explicit TINIFILE_X(std::string_view file_name) : file_name_(file_name) {}

  std::string file_name_;
  std::vector<Entry> contents_;
};

// A number in its shortest decimal form ("1", "0.5", "-12.25").
std::string shortest_number(double value);
// The number at the start of a text after blanks, as far as it reads as one; 0 when none.
double leading_number(std::string_view text);

}  // namespace report
