// File names and simple file operations of the program.
#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <system_error>

#include "platform/cp852.h"
#include "platform/file_hold.h"
#include "platform/os.h"
#include "platform/report_text.h"

namespace fs = std::filesystem;

namespace platform {

// Trimming comes before lower-casing, so "  Data.TXT " becomes "data.txt".
std::string normalize_name(std::string_view name) {
  return lower_ascii(trim_blanks(name));
}

// The match is greedy with one backtrack point: star keeps the last "*" seen in the pattern and
// mark keeps the name position it was tried against. On a mismatch the pattern restarts just after
// that "*", and the "*" takes one more name character. For "*.xml" against "a.xml", the "." first
// meets "a" and fails, then the "*" takes "a" and the rest matches.
bool wildcard_match(std::string_view p, std::string_view n) {
  size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  // Each character is compared through lower_ascii, so only the letters A-Z are folded.
  auto same = [](char a, char b) {
    return lower_ascii(std::string(1, a)) == lower_ascii(std::string(1, b));
  };
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || same(p[pi], n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

fs::path path_from_utf8(std::string_view name) {
  // The bytes are read as char8_t so that the path treats them as UTF-8 whatever the locale or
  // code page is.
  const std::u8string text(reinterpret_cast<const char8_t*>(name.data()), name.size());
  return fs::path(text);
}

std::string utf8_name(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

Files::Files(fs::path work_dir, Environment env)
    : work_dir_(std::move(work_dir)), env_(std::move(env)) {}

namespace {

// Finds an existing entry of `dir` whose name equals `component` without regard to case;
// prefers an exact match.
std::string match_component(const fs::path& dir, const std::string& component) {
  // An exact name is tried first. Failing that, the first entry equal apart from case wins, in the
  // order the folder gives. If the folder cannot be read, the name comes back unchanged.
  std::error_code ec;
  if (fs::exists(dir / path_from_utf8(component), ec)) return component;
  std::string wanted = lower_ascii(component);
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string name = utf8_name(entry.path().filename());
    if (lower_ascii(name) == wanted) return name;
  }
  return component;
}

}  // namespace

// For "C:\Work\A.txt" the name becomes "c:\work\a.txt" and the base is drive_root('c'). The parts
// "work" and "a.txt" are then each matched against the folder built so far.
fs::path Files::resolve(std::string_view raw) const {
  std::string name = normalize_name(raw);
  fs::path base = work_dir_;
  size_t pos = 0;
  // The byte is cast to unsigned char because std::isalpha is undefined for negative char values.
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    base = drive_root(name[0], env_);
    if (base.empty()) return {};
    pos = 2;
  }
  // With no drive letter, a leading separator still leaves the base at the working folder.
  if (pos < name.size() && (name[pos] == '\\' || name[pos] == '/')) ++pos;  // root of the drive
  fs::path out = base;
  // The "<=" lets the part after the last separator be read. Empty parts from doubled or trailing
  // separators, and ".", are dropped; ".." is appended like any other part.
  while (pos <= name.size()) {
    size_t next = name.find_first_of("\\/", pos);
    std::string part = name.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
    if (!part.empty() && part != ".") out /= path_from_utf8(match_component(out, part));
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  return out;
}

bool Files::exists(std::string_view name) const {
  fs::path p = resolve(name);
  std::error_code ec;
  // An unmapped drive, a folder or a stat error all count as not existing.
  return !p.empty() && fs::is_regular_file(p, ec);
}

bool Files::remove(std::string_view name) const {
  fs::path p = resolve(name);
  // An unmapped drive cannot hold the file, so there is nothing to delete and the call reports
  // success.
  if (p.empty()) return true;
  std::error_code ec;
  if (fs::is_regular_file(p, ec) && file_in_use(p)) return false;
  fs::remove(p, ec);
  // Success is judged by the file being gone, so a name that never existed also gives true.
  return !fs::exists(p, ec);
}

bool Files::make_dir(std::string_view name) const {
  fs::path p = resolve(name);
  if (p.empty()) return false;
  std::error_code ec;
  // Any error is ignored here. The is_directory check then accepts an existing folder and rejects
  // a missing parent.
  fs::create_directory(p, ec);
  return fs::is_directory(p, ec);
}

std::vector<DirEntry> Files::list(std::string_view pattern) const {
  std::vector<DirEntry> out;
  std::error_code ec;
  // If the working folder cannot be read, the iterator is the end iterator and the list is empty.
  for (const auto& entry : fs::directory_iterator(work_dir_, ec)) {
    std::string name = utf8_name(entry.path().filename());
    // Names starting with "." are the hidden files of POSIX systems.
    if (name.empty() || name[0] == '.' || !entry.is_regular_file(ec)) continue;
    if (!is_plain_file_name(name)) continue;
    if (!wildcard_match(pattern, name)) continue;
    const auto size = entry.file_size(ec);
    // The same error code is reused, so it is checked after each call, and an entry whose size or
    // time cannot be read is skipped.
    if (ec) continue;
    const auto changed = entry.last_write_time(ec);
    if (ec) continue;
    DirEntry e;
    e.name = name;
    e.size = static_cast<uint64_t>(size);
    // The file clock is converted to the system clock and then to time_t seconds, which local_time
    // takes.
    e.modified =
        local_time(std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(changed)));
    out.push_back(e);
  }
  // Folder order differs between file systems; name order keeps the listing repeatable.
  std::sort(out.begin(), out.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

std::string display_name(std::string_view name) {
  return report_text::is_utf8(name) ? cp852::from_utf8(name) : std::string(name);
}

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    // Control bytes and DEL are refused. Bytes from 128 up pass, so UTF-8 names stay listable.
    if (c < 32 || c == 127) return false;
    if (std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  }
  return true;
}

fs::path Files::entry(std::string_view listed_name) const {
  if (!is_plain_file_name(listed_name)) return {};
  // No normalising here, so "Report.XML" as listed reaches that entry even on a case-sensitive
  // file system, where resolve would look for "report.xml".
  return work_dir_ / path_from_utf8(listed_name);
}

void Files::protect(const fs::path& path) {
  // Duplicates are kept; they only cost extra comparisons in is_protected.
  protected_.push_back(path);
}

bool Files::is_protected(const fs::path& path) const {
  std::error_code ec;
  for (const fs::path& p : protected_)
    if (fs::equivalent(p, path, ec)) return true;
  return false;
}

}  // namespace platform
