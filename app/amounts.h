// Amounts of the merge work table: a field's text read once (its number, sign, whether it is
// zero) and its value; tax totals as the document states them. The reading is inline: the
// document writer reads every amount of every row through it.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/jpk_dbf.h"
#include "app/word_scan.h"

namespace app {

constexpr uint64_t kEightBlanks = kEachByte * ' ';

// Length of `s` without its trailing blanks. Fields are padded with blanks: eight at a time.
inline size_t unpadded_size(std::string_view s) {
  // Index of the last byte of a word that is not a blank, 0 to 7.
  const auto last_other = [](uint64_t word) {
    return static_cast<size_t>(last_byte(~equal_bytes(word, ' ') & kHighBits));
  };
  size_t n = s.size();
  for (; n >= 8; n -= 8) {
    const uint64_t word = load_word(s.data() + n - 8);
    if (word != kEightBlanks) return n - 8 + last_other(word) + 1;
  }
  if (n > 0 && s.size() >= 8) {
    // Fewer than eight bytes left: the first word holds them, and its others are blanks.
    const uint64_t word = load_word(s.data());
    return word == kEightBlanks ? 0 : last_other(word) + 1;
  }
  while (n > 0 && s[n - 1] == ' ') --n;
  return n;
}

// An amount text read once: the text without its outer blanks, as the document holds it, and
// the number it begins with: its digits and point, whether a "-" leads it and whether it is
// not 0 (a digit other than 0 among them: no conversion needed to tell).
struct NumberText {
  std::string_view text;
  std::string_view digits;
  bool negative = false;
  bool nonzero = false;
  bool plain = false;  // the text is the number alone, sign, digits and point: nothing to escape
};

inline NumberText number_in(std::string_view field) {
  const char* p = field.data();
  const char* const end = p + field.size();
  while (p != end && *p == ' ') ++p;
  const char* const lead = p;
  while (p != end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  const char* const number = p;
  NumberText n;
  if (p != end && (*p == '+' || *p == '-')) n.negative = *p++ == '-';
  const char* const start = p;
  bool point = false, nonzero = false;
  for (; p != end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit < 10) {
      nonzero |= digit != 0;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  n.digits = std::string_view(start, static_cast<size_t>(p - start));
  n.nonzero = nonzero;
  // The text ends with the number when only blanks follow it, as they mostly do; otherwise
  // at its last byte that is not a blank.
  const std::string_view rest(p, static_cast<size_t>(end - p));
  const char* last = all_blank(rest) ? p : field.data() + unpadded_size(field);
  while (last != lead && last[-1] == ' ') --last;
  n.text = std::string_view(lead, static_cast<size_t>(last - lead));
  n.plain = number == lead && p == last;
  return n;
}

// Most amount fields of a row are blank: those are told at a glance.
inline NumberText number_text(std::string_view text) {
  return all_blank(text) ? NumberText() : number_in(text);
}

// Powers of ten a double holds exactly.
constexpr auto kExactPowersOfTen = [] {
  std::array<double, 23> p{};
  p[0] = 1;
  for (size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * 10;
  return p;
}();

// The value of an amount's number. Amounts have few digits: as a whole number below 2^53 over
// an exact power of ten, one correctly rounded division gives the very double the full
// conversion gives, at a fraction of its cost; longer numbers take the full conversion.
inline double number_value(const NumberText& n) {
  uint64_t whole = 0;
  size_t significant = 0, decimals = 0;
  bool digit = false, point = false;
  for (char c : n.digits) {
    if (c == '.') {
      point = true;
      continue;
    }
    digit = true;
    if (whole != 0 || c != '0') ++significant;
    if (significant > 19) break;  // no longer fits 64 bits: left to the full conversion
    whole = whole * 10 + static_cast<uint64_t>(c - '0');
    decimals += point;
  }
  if (!digit) return 0;
  double value = 0;
  if (significant <= 19 && whole <= (uint64_t{1} << 53) && decimals < kExactPowersOfTen.size()) {
    value = static_cast<double>(whole) / kExactPowersOfTen[decimals];
  } else {
    std::from_chars(n.digits.data(), n.digits.data() + n.digits.size(), value,
                    std::chars_format::fixed);
  }
  return n.negative ? -value : value;
}

// The numeric value of an amount text: leading white space, an optional sign, digits with at
// most one decimal point; reading stops at the first other character; no number gives 0.
double amount_value(std::string_view text);

// A tax total as the document states it: rounded to two decimals, a point, a leading "-"
// when negative, no blanks; 14 asterisks when it needs more than 14 characters.
std::string format_total(double total);

}  // namespace app
