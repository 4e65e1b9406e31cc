// Field access of a table: lookup by name, text, numbers and dates inside the current record.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/dbf/table.h"
#include "platform/text.h"

namespace platform::dbf {

namespace {

using platform::trim_blanks;

// Both 'N' and 'F' fields are stored as right-aligned decimal text, so every numeric path treats
// them alike.
bool is_numeric_type(char type) {
  return type == 'N' || type == 'F';
}

// Writes text right-aligned into a field of `width`; too long fills it with '*' (overflow).
bool right_align(char* dst, size_t width, std::string_view text) {
  // Returns false so the caller can report the overflow; the field is left full of stars rather
  // than holding a cut number. With width 5, "42" becomes "   42" and "123456" becomes "*****".
  if (text.size() > width) {
    std::memset(dst, '*', width);
    return false;
  }
  std::memset(dst, ' ', width - text.size());
  if (!text.empty()) std::memcpy(dst + width - text.size(), text.data(), text.size());
  return true;
}

}  // namespace

std::string Table::field_name(int pos) const {
  if (pos < 1 || pos > field_count()) return {};
  return layout_.fields[pos - 1].name;
}

// Only ASCII a–z is upper-cased, and the name is padded with zero bytes to 16, so two names match
// by comparing two 8-byte integers. For example, "cust_no" becomes "CUST_NO" plus nine zero bytes.
// Blank names and names over 16 characters give no key.
bool Table::make_key(std::string_view name, NameKey* key) {
  name = trim_blanks(name);
  if (name.empty() || name.size() > 16) return false;
  char bytes[16] = {};
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bytes[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  std::memcpy(&key->high, bytes, 8);
  std::memcpy(&key->low, bytes + 8, 8);
  return true;
}

// The search starts just past the last field found and wraps around, so fields looked up in their
// stored order are each found on the first comparison. With four fields and field 2 last found, a
// lookup of field 3 checks index 2 first. Returns a 1-based position, or 0 when not found.
int Table::field_pos(std::string_view name) const {
  NameKey key;
  if (!make_key(name, &key)) return 0;
  size_t n = keys_.size();
  for (size_t k = 0; k < n; ++k) {
    size_t i = (lookup_from_ + k) % n;
    if (keys_[i] == key) {
      lookup_from_ = i + 1;
      return static_cast<int>(i + 1);
    }
  }
  return 0;
}

// The view points into the current record buffer, so it is only good until the record changes
// through a move or a put. A bad position gives an empty view.
std::string_view Table::get_view(int pos) const {
  if (pos < 1 || pos > field_count()) return {};
  return std::string_view(record_).substr(layout_.offsets[pos - 1], layout_.fields[pos - 1].length);
}

std::string Table::get(int pos) const {
  return std::string(get_view(pos));
}

std::string Table::get(std::string_view name) const {
  return get(field_pos(name));
}

// On shared tables a write needs this program's lock on the current record. Exclusive tables need
// no lock.
bool Table::writable(int pos) {
  if (pos < 1 || pos > field_count()) {
    error_ = path_.string() + ": no field number " + std::to_string(pos);
    return false;
  }
  if (eof()) {
    error_ = path_.string() + ": no record to write at end of file";
    return false;
  }
  if (mode_ == Mode::kShared && locked_ != recno_) {
    error_ = path_.string() + ": record " + std::to_string(recno_) + " is not locked";
    return false;
  }
  return true;
}

bool Table::put(int pos, std::string_view value) {
  if (!writable(pos)) return false;
  const FieldDef& f = layout_.fields[pos - 1];
  char* dst = record_.data() + layout_.offsets[pos - 1];
  size_t width = static_cast<size_t>(f.length);
  bool ok = true;
  if (is_numeric_type(f.type)) {
    ok = right_align(dst, width, trim_blanks(value));
    if (!ok) error_ = f.name + ": \"" + std::string(trim_blanks(value)) + "\" does not fit";
  } else if (f.type == 'D') {
    std::string_view date = trim_blanks(value);
    bool digits = date.size() == 8 && std::all_of(date.begin(), date.end(),
                                                  [](char c) { return c >= '0' && c <= '9'; });
    // The check happens before any byte is touched. A bad date leaves the field unchanged, while a
    // blank value clears it.
    if (!date.empty() && !digits) {
      error_ = f.name + ": \"" + std::string(value) + "\" is not a date YYYYMMDD";
      return false;
    }
    std::memset(dst, ' ', width);
    if (!date.empty()) std::memcpy(dst, date.data(), date.size());
  } else {
    // Character values longer than the field are cut to its width without error; shorter ones are
    // padded with blanks.
    size_t n = std::min(width, value.size());
    if (n > 0) std::memcpy(dst, value.data(), n);
    std::memset(dst + n, ' ', width - n);
  }
  // The record is marked changed even after a numeric overflow, so the stars are what gets stored.
  record_dirty_ = true;
  return ok;
}

bool Table::put(std::string_view name, std::string_view value) {
  int pos = field_pos(name);
  if (pos == 0) {
    error_ = path_.string() + ": no field " + std::string(name);
    return false;
  }
  return put(pos, value);
}

double Table::get_number(int pos) const {
  return platform::decimal_or_zero(get_view(pos));
}

bool Table::put_number(int pos, double value) {
  if (!writable(pos)) return false;
  const FieldDef& f = layout_.fields[pos - 1];
  if (!is_numeric_type(f.type)) {
    error_ = f.name + ": not a numeric field";
    return false;
  }
  if (!std::isfinite(value)) {
    error_ = f.name + ": not a number";
    return false;
  }
  // Rounded half away from zero at the field's decimals, as a person would, and written
  // whatever the locale's decimal point.
  const std::string fixed = platform::fixed_decimal(value, f.decimals);
  std::string_view printed = fixed;
  char* dst = record_.data() + layout_.offsets[pos - 1];
  record_dirty_ = true;
  // Printed text that is empty counts as too large. For example, length 6 with 2 decimals cannot
  // hold "1234.50", so the field is filled with stars and false is returned.
  if (printed.empty() || !right_align(dst, static_cast<size_t>(f.length), printed)) {
    error_ = f.name + ": number too large for the field";
    if (printed.empty()) std::memset(dst, '*', static_cast<size_t>(f.length));
    return false;
  }
  return true;
}

std::string Table::get_date(int pos) const {
  // Gives the raw 8 characters, which are blank for an empty date. Any field that is not a date
  // gives an empty string.
  if (pos < 1 || pos > field_count() || layout_.fields[pos - 1].type != 'D') return {};
  return get(pos);
}

}  // namespace platform::dbf
