// Files and names: every name the program hands to the file system is trimmed and
// lower-cased, "\" separates folders, existing files are found whatever their case, and
// a drive "X:" is that drive on Windows and a folder elsewhere (see drive_root in os.h).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/text.h"

namespace platform {

using Environment = std::map<std::string, std::string>;

// A path from a name in UTF-8, the form names have inside the program, and back. On Windows
// a plain std::string would be read in the ANSI code page instead.
std::filesystem::path path_from_utf8(std::string_view name);
std::string utf8_name(const std::filesystem::path& path);

// Trims blanks at both ends and lower-cases the letters A-Z, as for every file name.
std::string normalize_name(std::string_view name);

struct DirEntry {
  std::string name;  // as the folder holds it
  uint64_t size = 0;
  DateTime modified;
};

class Files {
 public:
  Files(std::filesystem::path work_dir, Environment env);

  const std::filesystem::path& work_dir() const { return work_dir_; }
  const Environment& env() const { return env_; }

  // The file-system path of a program name: normalised, "\" and "/" as separators,
  // a drive letter mapped, relative names under the working folder, and every
  // component that exists in another letter case matched to it. An unmapped drive
  // gives an empty path (nothing can be opened there).
  std::filesystem::path resolve(std::string_view raw) const;

  bool exists(std::string_view name) const;  // a regular file
  // Deletes a file unless an open file (of this or another program) holds it, as Windows
  // refuses to delete an open file. True when no such file is left.
  bool remove(std::string_view name) const;
  bool make_dir(std::string_view name) const;  // one level; an existing folder is fine
  // Ordinary (not hidden) files of the working folder whose name matches a pattern such
  // as "*.XML", letters compared without regard to case.
  // A name that cannot be a DOS-style file name (a folder separator, a drive colon, a
  // wildcard or a control character in it) is left out, so a listed name always stands
  // for that entry of the working folder.
  std::vector<DirEntry> list(std::string_view pattern) const;

  // The path of an entry of the working folder exactly as the listing gave its name (no
  // trimming, no change of case), or an empty path when the name is not a plain file name.
  std::filesystem::path entry(std::string_view listed_name) const;

  // Files the program must never overwrite or delete through a name the user types (the
  // sources being merged). Paths are compared as the same file on disk.
  void protect(const std::filesystem::path& path);
  bool is_protected(const std::filesystem::path& path) const;

 private:
  std::filesystem::path work_dir_;
  Environment env_;
  std::vector<std::filesystem::path> protected_;
};

// A file name as the screen shows it: a UTF-8 name with its letters in code page 852 (a
// letter without a byte there as "?"), any other name byte for byte.
std::string display_name(std::string_view name);

// Whether a file name can stand as a DOS-style name of one folder entry.
bool is_plain_file_name(std::string_view name);

// "*" and "?" wildcard match without regard to the case of A-Z.
bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace platform
