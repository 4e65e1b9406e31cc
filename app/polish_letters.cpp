// Polish letters of company texts in code page 852 or Mazovia turned into UTF-8.
#include "app/polish_letters.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "platform/cp852.h"

namespace app {

namespace {

struct Letter {
  unsigned char byte;
  char utf8[3];
};

// Code page 852: the bytes of the 18 Polish letters and S/s with caron; their UTF-8 form is
// the one the screen uses (platform's code page 852 table).
constexpr unsigned char kCp852Letters[] = {0xA4, 0xA5, 0x8F, 0x86, 0xA8, 0xA9, 0x9D,
                                           0x88, 0xE3, 0xE4, 0xE0, 0xA2, 0x97, 0x98,
                                           0xE6, 0xE7, 0xBD, 0xBE, 0x8D, 0xAB};

std::array<Letter, std::size(kCp852Letters)> cp852_letters() {
  std::array<Letter, std::size(kCp852Letters)> out{};
  for (size_t i = 0; i < out.size(); ++i) {
    out[i].byte = kCp852Letters[i];
    const std::string utf8 =
        platform::cp852::to_utf8(std::string(1, static_cast<char>(out[i].byte)));
    std::copy_n(utf8.data(), 2, out[i].utf8);
  }
  return out;
}

// Mazovia: the 18 Polish letters.
constexpr Letter kMazovia[] = {{0x8F, "\xC4\x84"}, {0x86, "\xC4\x85"}, {0x95, "\xC4\x86"},
                               {0x8D, "\xC4\x87"}, {0x90, "\xC4\x98"}, {0x91, "\xC4\x99"},
                               {0x9C, "\xC5\x81"}, {0x92, "\xC5\x82"}, {0xA5, "\xC5\x83"},
                               {0xA4, "\xC5\x84"}, {0xA3, "\xC3\x93"}, {0xA2, "\xC3\xB3"},
                               {0x98, "\xC5\x9A"}, {0x9E, "\xC5\x9B"}, {0xA1, "\xC5\xBB"},
                               {0xA7, "\xC5\xBC"}, {0xA0, "\xC5\xB9"}, {0xA6, "\xC5\xBA"}};

bool is_markup(char c) {
  return c == '>' || c == '<' || c == '&' || c == '"' || c == '\'';
}

template <typename Table>
std::string convert(std::string_view text, const Table& table) {
  std::array<const char*, 256> utf8{};
  for (const Letter& l : table) utf8[l.byte] = l.utf8;
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    if (const char* u = utf8[static_cast<unsigned char>(c)])
      out.append(u, 2);
    else if (!is_markup(c))
      out += c;
  }
  return out;
}

}  // namespace

std::string drop_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (!is_markup(c)) out += c;
  return out;
}

std::string KONWERTUTF(std::string_view text, std::string_view option) {
  if (option == "1") {
    static const auto kCp852 = cp852_letters();  // made once, never changed
    return convert(text, kCp852);
  }
  if (option == "2") return convert(text, kMazovia);
  return std::string(text);
}

}  // namespace app
