// Amount values and the tax total's text.
#include "app/amounts.h"

#include <cmath>

namespace app {

double amount_value(std::string_view text) {
  return number_value(number_text(text));
}

std::string format_total(double total) {
  constexpr size_t kWidth = 14;
  // Rounds to cents before formatting. For example, -0.004 becomes -0.4, which rounds to -0, so
  // the result is -0.0 and the next line turns it into 0.
  double rounded = std::round(total * 100) / 100;
  if (rounded == 0) rounded = 0;  // no "-0.00"
  char text[400];
  auto result = std::to_chars(text, text + sizeof text, rounded, std::chars_format::fixed, 2);
  const size_t len = static_cast<size_t>(result.ptr - text);
  // Gives 14 asterisks on a formatting error, on infinity or NaN, and when the text is too wide.
  // For example, 1e12 formats as "1000000000000.00", which has 16 characters.
  if (result.ec != std::errc() || !std::isfinite(rounded) || len > kWidth)
    return std::string(kWidth, '*');
  return std::string(text, len);
}

}  // namespace app
