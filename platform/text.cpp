// Text helpers: trimming, casing, decimal numbers through from_chars/to_chars.
#include "platform/text.h"

#include <charconv>
#include <cmath>

namespace platform {

std::string_view rtrim_blanks(std::string_view t) {
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

std::string_view ltrim_blanks(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  return t;
}

std::string_view trim_blanks(std::string_view t) {
  return ltrim_blanks(rtrim_blanks(t));
}

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<double> parse_decimal(std::string_view text) {
  std::string_view s = trim_blanks(text);
  // The sign is noted before it is cut off; a lone "-" or "+-5" then fails the digit loop below.
  const bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  int digits = 0, points = 0;
  for (char c : s) {
    if (c >= '0' && c <= '9')
      ++digits;
    else if (c == '.' && points == 0)
      ++points;
    else
      return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  double value = 0;
  // The loop has already allowed only digits and one point, so "5." and ".5" reach here and parse
  // as 5 and 0.5.
  const auto r = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::fixed);
  if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) return std::nullopt;
  return negative ? -value : value;
}

double decimal_or_zero(std::string_view text) {
  std::string_view s = trim_blanks(text);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  double value = 0;
  // from_chars here reads the longest number at the start, with any exponent, and ignores the
  // rest, so "12abc" gives 12 and "1e3" gives 1000; a leading '+' is not accepted by from_chars,
  // hence removed first.
  const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
  return r.ec == std::errc() ? value : 0;
}

std::string fixed_decimal(double value, int decimals) {
  if (!std::isfinite(value)) return {};
  // Clamped to 0..15, so -2 writes no decimals and 20 writes 15.
  decimals = decimals < 0 ? 0 : decimals > 15 ? 15 : decimals;
  const double scale = std::pow(10.0, decimals);
  // std::round goes half away from zero: 2.5 at 0 decimals gives 3, -2.5 gives -3.
  double rounded = std::round(value * scale) / scale;
  // -0.001 at 2 decimals rounds to -0.0, which equals 0; assigning 0 drops its sign.
  if (rounded == 0) rounded = 0;  // no "-0.00"
  char text[400];
  const auto r =
      std::to_chars(text, text + sizeof text, rounded, std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? std::string(text, r.ptr) : std::string();
}

std::string right_aligned_decimal(double value, int width, int decimals) {
  const std::string text = fixed_decimal(value, decimals);
  // Example: 1234.5 at 2 decimals is "1234.50", 7 characters, so width 6 gives "******".
  if (text.empty() || static_cast<int>(text.size()) > width)
    return std::string(static_cast<size_t>(width < 0 ? 0 : width), '*');
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

}  // namespace platform
