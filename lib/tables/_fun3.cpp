// Table creation and text helpers.
#include "lib/tables/_fun3.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "lib/tables/_fun1.h"
#include "lib/tables/locks.h"

namespace tables {

// Rounds half up and gives two digits only for results from 1 to 99. Anything else, NaN included
// because the test is written negated, gives "00". For example, 7.4 becomes floor(7.9) = 7, so
// "07", and 99.5 becomes 100, so "00".
std::string STR2(double number) {
  double r = std::floor(number + 0.5);
  if (!(r >= 1 && r <= 99)) return "00";
  const int n = static_cast<int>(r);
  const char digits[3] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10), '\0'};
  return std::string(digits, 2);
}

// Only the plain space is dropped; tabs and other blanks stay.
std::string USUN_SPACJE(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

// Spaces are removed first, then only the all-upper and all-lower spellings of the name are tried.
bool FILE_X(Runtime& rt, std::string_view name) {
  std::string bare = USUN_SPACJE(name);
  return rt.files.exists(platform::upper_ascii(bare)) ||
         rt.files.exists(platform::lower_ascii(bare));
}

namespace {

// Takes the text up to the next comma off the front of `rest` (all of it when none).
std::string take_item(std::string_view& rest) {
  // Without a comma the whole rest is the item and rest becomes empty: "a,b" gives "a" and leaves
  // "b".
  size_t comma = rest.find(',');
  std::string item(rest.substr(0, comma));
  rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  return item;
}

int to_int(const std::string& t) {
  return static_cast<int>(platform::decimal_or_zero(t));
}

}  // namespace

// The spec is a path followed by groups of four items: name, type, length, decimals. Each pass
// takes one group, so a group cut short reads its missing items from empty text. For example,
// "dane, NAZWA,c,20,0, ILOSC,N,8,2" gives path "dane" and fields NAZWA C 20 0 and ILOSC N 8 2. The
// path keeps its case; names are uppercased.
TableSpec parse_table_spec(std::string_view spec) {
  TableSpec out;
  out.path = std::string(platform::trim_blanks(take_item(spec)));
  while (!spec.empty()) {
    platform::dbf::FieldDef f;
    f.name = platform::upper_ascii(platform::trim_blanks(take_item(spec)));
    std::string type(platform::trim_blanks(take_item(spec)));
    f.type =
        type.empty() ? 'C' : static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
    f.length = to_int(take_item(spec));
    f.decimals = to_int(take_item(spec));
    if (f.name.empty() && type.empty()) continue;  // a stray trailing comma
    out.fields.push_back(f);
  }
  return out;
}

// The unnamed bool is not used. A scratch table, "strukt" plus two digits from the given number or
// the clock's second, is made and opened exclusively before the target is created. The caller's
// selected slot is reselected on every return.
bool TWORZ(Runtime& rt, std::string_view spec, bool, std::optional<double> scratch_number) {
  auto& t = rt.tables;
  const int caller_slot = t.selected();

  std::string digits =
      scratch_number && *scratch_number != 0 ? STR2(*scratch_number) : STR2(rt.clock.now().second);
  std::string scratch = "strukt" + digits;
  // A leftover scratch file that cannot be removed moves the name on by one: second 7 gives
  // "strukt07", and if that file stays, "strukt08". At most 100 names are tried.
  for (int tries = 0; tries < 100 && FILE_X(rt, scratch + ".dbf"); ++tries) {
    if (t.used()) t.close();
    rt.files.remove(scratch + ".dbf");
    if (!FILE_X(rt, scratch + ".dbf")) break;
    digits = STR2(std::atoi(digits.c_str()) + 1);
    scratch = "strukt" + digits;
  }

  TableSpec parsed = parse_table_spec(spec);
  if (FILE_X(rt, parsed.path + ".dbf")) {
    if (t.used()) t.close();
    // A table another program holds (a second copy in this folder included) is never
    // replaced under it: its rows are that program's work.
    if (!rt.files.remove(parsed.path + ".dbf")) {
      _OKNO_(rt, "Plik " + parsed.path + ".dbf w uzyciu przez inny program", 0);
      t.select(caller_slot);
      return false;
    }
  }

  // Slots 88 to 98 are searched; 0 means none is free, and slot 98 is then taken over after
  // closing what it holds.
  int slot = t.first_free_slot(88, 98);
  if (slot == 0) slot = 98;
  t.select(slot);
  if (t.used()) t.close();
  const std::vector<platform::dbf::FieldDef> structure = {{"FIELD_NAME", 'C', 10, 0},
                                                          {"FIELD_TYPE", 'C', 1, 0},
                                                          {"FIELD_LEN", 'N', 3, 0},
                                                          {"FIELD_DEC", 'N', 3, 0}};
  std::string err;
  bool made =
      platform::dbf::Table::create(rt.files.resolve(scratch + ".dbf"), structure, rt.today(), &err);
  if (!made || !NET_USE(rt, scratch, "strukt", true, 5)) {
    if (!made) rt.files.remove(scratch + ".dbf");  // no empty file left behind
    _OKNO_(rt, "Plik strukt.dbf niedostepny");
    t.select(caller_slot);
    return false;
  }
  t.close();
  bool ok = platform::dbf::Table::create(rt.files.resolve(parsed.path + ".dbf"), parsed.fields,
                                         rt.today(), &err);
  if (!ok) {
    rt.files.remove(parsed.path + ".dbf");  // a half-made table is no table
    _OKNO_(rt, "Nie mozna utworzyc pliku " + parsed.path + ".dbf", 0);
  }
  rt.files.remove(scratch + ".dbf");
  t.select(caller_slot);
  return ok;
}

}  // namespace tables
