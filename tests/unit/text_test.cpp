// Text helpers: trimming, casing and locale-free decimal numbers, one table per helper.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

using namespace platform;

// All three functions remove only the ' ' character, from the ends they name.
TEST(Text, TrimTakesBlanksOnly) {
  struct Case {
    const char* in;
    const char* both;
    const char* right;
    const char* left;
  } cases[] = {
      {"", "", "", ""},
      {"   ", "", "", ""},
      {" a b ", "a b", " a b", "a b "},
      {"\ta\t", "\ta\t", "\ta\t", "\ta\t"},  // tabs are not blanks
      {"x", "x", "x", "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_blanks(c.in), c.both) << '"' << c.in << '"';
    EXPECT_EQ(rtrim_blanks(c.in), c.right) << '"' << c.in << '"';
    EXPECT_EQ(ltrim_blanks(c.in), c.left) << '"' << c.in << '"';
  }
}

// Only A to Z and a to z change case. Bytes above 0x7F pass unchanged.
TEST(Text, CasingChangesTheLettersAToZOnly) {
  struct Case {
    std::string in, upper, lower;
  } cases[] = {
      {"Abc-xyZ 09", "ABC-XYZ 09", "abc-xyz 09"},
      {"za\xBE\xA2\x88", "ZA\xBE\xA2\x88", "za\xBE\xA2\x88"},  // code page 852 letters stay
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(upper_ascii(c.in), c.upper);
    EXPECT_EQ(lower_ascii(c.in), c.lower);
  }
}

// parse_decimal accepts the whole text only as an optional sign and digits with one point, with
// blanks around them, and gives nullopt otherwise. decimal_or_zero keeps the leading number it can
// read and gives 0 when there is none. So "1,5" gives 1, "1.2.3" gives 1.2, and "1e3" gives 1000.
TEST(Text, DecimalsAreReadAsTyped) {
  struct Case {
    const char* in;
    std::optional<double> typed;
    double stored;
  } cases[] = {
      {"12.50", 12.5, 12.5},
      {"  -3 ", -3, -3},
      {"+7", 7, 7},
      {".5", 0.5, 0.5},
      {"1,5", std::nullopt, 1},  // a comma is no decimal point
      {"1e3", std::nullopt, 1000},
      {"", std::nullopt, 0},
      {"-", std::nullopt, 0},
      {"1.2.3", std::nullopt, 1.2},
      {"abc", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_decimal(c.in), c.typed) << c.in;
    EXPECT_EQ(decimal_or_zero(c.in), c.stored) << c.in;
  }
}

// Results must use a point even under a comma locale. A value too wide for its width gives
// asterisks across the whole width. NaN gives an empty fixed text.
TEST(Text, DecimalsAreWrittenWithAPointWhateverTheLocale) {
  struct Case {
    double value;
    int decimals, width;
    const char* fixed;
    const char* aligned;
  } cases[] = {
      {1234.5, 2, 10, "1234.50", "   1234.50"},
      {2.675, 2, 6, "2.68", "  2.68"},  // the scaled value 267.5 rounds away from zero
      {-0.004, 2, 5, "0.00", " 0.00"},  // never "-0.00"
      {-1.5, 0, 3, "-2", " -2"},
      {123456, 0, 5, "123456", "*****"},
      {NAN, 2, 4, "", "****"},
  };
  const char* before = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because the text setlocale returns may be overwritten by the next call.
  const std::string saved = before ? before : "C";
  // If the locale is not installed, setlocale fails and leaves the current locale, so the cases
  // still run.
  std::setlocale(LC_NUMERIC, "pl_PL.UTF-8");  // a comma locale, where it is installed
  for (const auto& c : cases) {
    EXPECT_EQ(fixed_decimal(c.value, c.decimals), c.fixed) << c.value;
    EXPECT_EQ(right_aligned_decimal(c.value, c.width, c.decimals), c.aligned) << c.value;
  }
  // Restores the saved locale so later tests in the same process are not affected.
  std::setlocale(LC_NUMERIC, saved.c_str());
}
