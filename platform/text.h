// Small text helpers every layer uses: blanks trimmed, the letters a-z cased, and decimal
// numbers read and written without regard to the locale (a decimal comma must never reach an
// amount).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Blanks (code 32) off both ends, off the right, off the left; other characters stay.
std::string_view trim_blanks(std::string_view text);
std::string_view rtrim_blanks(std::string_view text);
std::string_view ltrim_blanks(std::string_view text);

// The letters a-z (A-Z) changed; every other byte stays.
std::string upper_ascii(std::string_view text);
std::string lower_ascii(std::string_view text);

// A decimal number as typed: blanks around it, an optional sign, digits with at most one
// point. nullopt for anything else (an exponent, a comma, no digit).
std::optional<double> parse_decimal(std::string_view text);
// The number a field holds: like parse_decimal, but anything unreadable is 0.
double decimal_or_zero(std::string_view text);

// The value rounded half away from zero to `decimals` places and written with a point, no
// "-0"; "" when it cannot be written.
std::string fixed_decimal(double value, int decimals);
// The same right-aligned in `width` columns; asterisks when it does not fit.
std::string right_aligned_decimal(double value, int width, int decimals);

}  // namespace platform
