// The terminal key decoder on an arbitrary stream of terminal input: characters (any Unicode
// value), curses key codes and pauses. Every read must end, must use up input (so a caller's
// loop cannot spin on the same bytes), and must give a code from the program's range. The
// bytes are also decoded directly as an escape sequence body.
//
// Input: the first byte picks the terminal description; then each token is one byte:
//   0x00..0xEF  that character
//   0xF0 a b c  the character (a << 16 | b << 8 | c)
//   0xF1 a b    the curses key code (a << 8 | b)
//   0xF2        a pause: the source has nothing for one wait
// fuzz-sources: platform/posix/key_decoder.cpp platform/cp852.cpp platform/keys.cpp
// fuzz-sources: platform/key_names.cpp
#define NCURSES_NOMACROS 1
#include <curses.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/posix/key_decoder.h"

namespace posix = platform::posix;

namespace {

using fuzz_support::check;

// Function keys go down to -39 (Alt+F10); characters are code page 852 bytes; Alt+letter is
// 256 plus a scan code.
bool valid_code(int code) {
  return code >= -39 && code <= 256 + 50;
}

class TokenSource final : public posix::InputSource {
 public:
  explicit TokenSource(std::deque<std::optional<posix::Input>> tokens)
      : tokens_(std::move(tokens)) {}
  std::optional<posix::Input> next(int) override {
    ++calls_;
    if (tokens_.empty()) return std::nullopt;
    std::optional<posix::Input> in = tokens_.front();
    tokens_.pop_front();
    return in;
  }
  size_t left() const { return tokens_.size(); }

 private:
  std::deque<std::optional<posix::Input>> tokens_;
  size_t calls_ = 0;
};

// Terminal descriptions: none, made-up codes above KEY_MAX, and codes that clash with the
// standard ones (a description may say anything).
int describe_made_up(const char* cap) {
  const std::string_view c(cap);
  if (c == "kLFT5") return KEY_MAX + 10;
  if (c == "kRIT3") return KEY_MAX + 11;
  if (c == "kDC5") return KEY_MAX + 12;
  return 0;
}
int describe_clashing(const char* cap) {
  const std::string_view c(cap);
  if (c == "kUP5") return KEY_UP;
  if (c == "kNXT3") return KEY_F(5);
  if (c == "kHOM2") return 27;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  for (int extra = 0; extra < 16; extra += 5) {
    const int code = posix::sequence_key_code(
        std::string_view(reinterpret_cast<const char*>(data), size), extra);
    check(valid_code(code), "a sequence gives a code in range");
  }

  std::deque<std::optional<posix::Input>> tokens;
  for (size_t i = 1; i < size; ++i) {
    const uint8_t b = data[i];
    if (b < 0xF0) {
      tokens.push_back(posix::Input{posix::Input::Kind::kChar, b});
    } else if (b == 0xF0 && i + 3 < size) {
      const int ch = data[i + 1] << 16 | data[i + 2] << 8 | data[i + 3];
      tokens.push_back(posix::Input{posix::Input::Kind::kChar, ch});
      check(valid_code(posix::char_key_code(static_cast<char32_t>(ch))), "a character's code");
      i += 3;
    } else if (b == 0xF1 && i + 2 < size) {
      tokens.push_back(posix::Input{posix::Input::Kind::kKey, data[i + 1] << 8 | data[i + 2]});
      i += 2;
    } else {
      tokens.push_back(std::nullopt);
    }
  }

  posix::KeyCodeLookup lookup;
  if (data[0] % 3 == 1) lookup = describe_made_up;
  if (data[0] % 3 == 2) lookup = describe_clashing;
  posix::KeyDecoder decoder(lookup);
  TokenSource source(tokens);
  // A read that returns nothing has met a pause or the end; the reads between use input up.
  size_t reads = 0;
  for (;;) {
    const std::optional<int> key = decoder.read(source, -1);
    if (!key) {
      if (source.left() == 0) break;
      continue;
    }
    check(valid_code(*key), "a read gives a code in range");
    check(++reads <= tokens.size() + 1, "reads never outnumber the input");
  }
  return 0;
}
