// The ini-file class: parsing in 256-byte blocks, lookups, changes and writing back.
#include "lib/report/inifiles.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

#include "platform/os.h"

namespace report {
namespace {

// FromBytes cuts its bytes into blocks of this size too, so parsing matches a file read of the
// same content.
constexpr size_t kBlock = 256;

// Only a-z change; bytes above 127 compare exactly.
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Names compare without regard to the case of a-z.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// Only spaces count, so an empty line is blank but a line holding a tab is not.
bool all_blanks(std::string_view line) {
  return line.find_first_not_of(' ') == std::string_view::npos;
}

TINIFILE_X::Item key_item(std::string_view key, std::string_view value) {
  return {TINIFILE_X::Item::Kind::kKey, std::string(key), std::string(value)};
}

// Owning FILE pointers through this closes the file on every return path.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

// Collects the lines of the blocks it is fed: LF bytes are dropped, CR ends a line, and the
// text after the last CR waits for the next block (and is dropped at the end).
class TINIFILE_X::Parser {
 public:
  explicit Parser(TINIFILE_X& ini) : ini_(ini) {}

  void feed(std::string_view block) {
    // The carried text holds no CR, so the search for CRs starts after it. Example: the blocks
    // "a=1\r\nb=" and "2\r" give the line "a=1" with "b=" carried, then the line "b=2".
    size_t scanned = carry_.size();
    for (char c : block)
      if (c != '\n') carry_.push_back(c);
    size_t start = 0;
    for (size_t cr; (cr = carry_.find('\r', scanned)) != std::string::npos; scanned = cr + 1) {
      line(std::string_view(carry_).substr(start, cr - start));
      start = cr + 1;
    }
    carry_.erase(0, start);
  }

 private:
  void line(std::string_view text) {
    // Blank lines are not kept, so UpdateFile does not write them back.
    if (all_blanks(text)) return;
    if (text[0] == '[') {
      std::string_view name = text.substr(1);
      // The name runs to the first ] or to the end of the line; anything after the ] is dropped.
      name = name.substr(0, name.find(']'));
      Entry e;
      e.is_section = true;
      e.section = std::string(name);
      ini_.contents_.push_back(std::move(e));
      // From the first section on, every item goes to the last section added, so later keys never
      // return to the top level.
      in_section_ = true;
      return;
    }
    Item item;
    // Only a ; in the first byte makes a comment. Names and values are not trimmed: " a = 1" gives
    // the key " a " with the value " 1", and a line without = is a key with an empty value.
    if (text[0] == ';') {
      item = {Item::Kind::kComment, std::string(text), {}};
    } else {
      const size_t eq = text.find('=');
      item = eq == std::string_view::npos ? key_item(text, "")
                                          : key_item(text.substr(0, eq), text.substr(eq + 1));
    }
    if (in_section_) {
      ini_.contents_.back().entries.push_back(std::move(item));
    } else {
      Entry e;
      e.item = std::move(item);
      ini_.contents_.push_back(std::move(e));
    }
  }

  TINIFILE_X& ini_;
  std::string carry_;
  bool in_section_ = false;
};

std::optional<TINIFILE_X> TINIFILE_X::New(std::string_view file_name,
                                          const std::filesystem::path& path) {
  if (file_name.empty()) {
    std::cerr << "No filename passed to TIniFILE_X():New()\n";
    return std::nullopt;
  }
  TINIFILE_X ini(file_name);
  // An empty path gives an empty object without touching the disk.
  if (path.empty()) return ini;
  FilePtr f(platform::open_file(path, "rb"));
  if (!f) {
    // A missing file is created empty; an unreadable one leaves the contents empty.
    std::error_code ec;
    // When existence cannot be determined, nothing is created; the temporary pointer closes the
    // new file at once.
    if (!std::filesystem::exists(path, ec) && !ec) FilePtr(platform::open_file(path, "wb"));
    return ini;
  }
  Parser parser(ini);
  char block[kBlock];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f.get())) > 0)
    parser.feed(std::string_view(block, n));
  return ini;
}

TINIFILE_X TINIFILE_X::FromBytes(std::string_view file_name, std::string_view bytes) {
  TINIFILE_X ini(file_name);
  Parser parser(ini);
  for (size_t i = 0; i < bytes.size(); i += kBlock) parser.feed(bytes.substr(i, kBlock));
  return ini;
}

std::optional<std::string> TINIFILE_X::ReadString(std::string_view section, std::string_view key,
                                                  std::optional<std::string> def) const {
  // An empty section searches only the entries before the first section.
  if (section.empty()) {
    for (const Entry& e : contents_)
      if (!e.is_section && e.item.kind == Item::Kind::kKey && same_name(e.item.name, key))
        return e.item.value;
    return def;
  }
  for (const Entry& e : contents_) {
    if (!e.is_section || !same_name(e.section, section)) continue;
    for (const Item& i : e.entries)
      if (i.kind == Item::Kind::kKey && same_name(i.name, key)) return i.value;
    return def;  // only the first section of that name is searched
  }
  return def;
}

// An empty section replaces a top-level key or puts a new one before all other entries;
// otherwise the key is replaced in the first section of that name, or appended to it, or
// a new section holding only that key is appended to the end of the file.
void TINIFILE_X::WriteString(std::string_view section, std::string_view key,
                             std::string_view value) {
  if (key.empty()) {
    std::cerr << "Must specify an identifier\n";
    return;
  }
  if (section.empty()) {
    for (Entry& e : contents_) {
      if (!e.is_section && e.item.kind == Item::Kind::kKey && same_name(e.item.name, key)) {
        e.item.value = std::string(value);
        return;
      }
    }
    Entry e;
    e.item = key_item(key, value);
    // A new top-level key goes to the very front, since one written after a section header would
    // be read back as part of that section.
    contents_.insert(contents_.begin(), std::move(e));
    return;
  }
  for (Entry& e : contents_) {
    if (!e.is_section || !same_name(e.section, section)) continue;
    for (Item& i : e.entries) {
      if (i.kind == Item::Kind::kKey && same_name(i.name, key)) {
        i.value = std::string(value);
        return;
      }
    }
    // The key is appended after any comments already in the section.
    e.entries.push_back(key_item(key, value));
    return;
  }
  Entry e;
  e.is_section = true;
  e.section = std::string(section);
  e.entries.push_back(key_item(key, value));
  contents_.push_back(std::move(e));
}

bool TINIFILE_X::UpdateFile(const std::filesystem::path& path) const {
  std::string text;
  auto put = [&text](const Item& i) {
    text += i.name;
    // Comments are written as their whole line; a key with an empty value is written as "key=",
    // which reads back as the same key and value.
    if (i.kind == Item::Kind::kKey) text += "=" + i.value;
    text += "\r\n";
  };
  for (const Entry& e : contents_) {
    if (!e.is_section) {
      put(e.item);
      continue;
    }
    text += "[" + e.section + "]\r\n";
    for (const Item& i : e.entries) put(i);
    // The parser drops this blank line again, so it never becomes part of the contents on the next
    // read.
    text += "\r\n";
  }
  // The text is built even for an empty path, which still gives false.
  if (path.empty()) return false;
  FilePtr f(platform::open_file(path, "wb"));
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f.get()) == text.size();
  // release hands the file over so the deleter does not close it twice; a failing fclose also
  // makes the result false, as buffered bytes may fail to write only then.
  ok = std::fclose(f.release()) == 0 && ok;
  return ok;
}

std::optional<double> TINIFILE_X::ReadNumber(std::string_view section, std::string_view key,
                                             std::optional<double> def) const {
  std::optional<std::string> v = ReadString(section, key);
  if (!v) return def;
  // A key that is present but holds no number gives 0, not def.
  return leading_number(*v);
}

void TINIFILE_X::WriteNumber(std::string_view section, std::string_view key, double value) {
  WriteString(section, key, shortest_number(value));
}

std::optional<platform::dbf::Ymd> TINIFILE_X::ReadDate(
    std::string_view section, std::string_view key, std::optional<platform::dbf::Ymd> def) const {
  std::optional<std::string> v = ReadString(section, key);
  // With only digits allowed, stoi below sees nothing else. Only month 1 to 12 and day 1 to 31 are
  // checked, so day 31 passes in any month.
  if (!v || v->size() != 8 || v->find_first_not_of("0123456789") != std::string::npos) return def;
  const platform::dbf::Ymd d{std::stoi(v->substr(0, 4)), std::stoi(v->substr(4, 2)),
                             std::stoi(v->substr(6, 2))};
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return def;
  return d;
}

void TINIFILE_X::WriteDate(std::string_view section, std::string_view key,
                           platform::dbf::Ymd value) {
  char text[32];
  // Zero-padded to four, two and two digits, the form ReadDate accepts.
  std::snprintf(text, sizeof text, "%04d%02d%02d", value.year, value.month, value.day);
  WriteString(section, key, text);
}

std::optional<bool> TINIFILE_X::ReadBool(std::string_view section, std::string_view key,
                                         std::optional<bool> def) const {
  std::optional<std::string> v = ReadString(section, key);
  if (!v) return def;
  // Compared without case, so ".T." reads as true; any other text gives def.
  if (same_name(*v, ".t.")) return true;
  if (same_name(*v, ".f.")) return false;
  return def;
}

void TINIFILE_X::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? ".t." : ".f.");
}

std::string shortest_number(double value) {
  // Infinity and NaN write as "0".
  if (!std::isfinite(value)) return "0";
  if (value == 0) return "0";  // also -0
  char buf[64];
  // Without a precision, to_chars gives the shortest text that reads back to the same double, e.g.
  // 0.5 as "0.5" and 12.25 as "12.25".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

double leading_number(std::string_view text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  text.remove_prefix(i);
  bool negative = false;
  // The sign is taken here because from_chars does not accept a leading +; " -12.5kg" gives -12.5.
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  double v = 0;
  auto [ptr, ec] =
      std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  // No digits, or a value out of range, give 0; the text after the number is ignored.
  if (ec != std::errc() || !std::isfinite(v)) return 0;
  (void)ptr;
  return negative ? -v : v;
}

}  // namespace report
