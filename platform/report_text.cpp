// UTF-8 reports: the validity test and the conversion of a line to code page 852.
#include "platform/report_text.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/cp852.h"

namespace platform::report_text {

void Utf8Check::feed(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (!valid_) return;
    // Runs of ASCII between characters are passed over eight bytes at a time.
    if (pending_ == 0) {
      uint64_t word;
      while (i + 8 <= bytes.size() &&
             (std::memcpy(&word, bytes.data() + i, 8), (word & 0x8080808080808080ull) == 0))
        i += 8;
      if (i == bytes.size()) return;
    }
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (pending_ > 0) {
      if ((c & 0xC0) != 0x80) {
        valid_ = false;
        return;
      }
      partial_ = (partial_ << 6) | (c & 0x3F);
      if (--pending_ == 0) {
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (partial_ < kMin[length_] || partial_ > 0x10FFFF ||
            (partial_ >= 0xD800 && partial_ <= 0xDFFF))
          valid_ = false;
      }
      continue;
    }
    if (c < 0x80) continue;
    high_ = true;
    if ((c >> 5) == 6) {
      length_ = 2;
    } else if ((c >> 4) == 14) {
      length_ = 3;
    } else if ((c >> 3) == 30) {
      length_ = 4;
    } else {
      valid_ = false;
      return;
    }
    pending_ = length_ - 1;
    partial_ = c & (0x7F >> length_);
  }
}

bool is_utf8(std::string_view bytes) {
  Utf8Check check;
  check.feed(bytes);
  return check.is_utf8();
}

bool is_utf8_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  Utf8Check check;
  std::vector<char> block(1 << 16);
  while (in && check.still_valid()) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    check.feed(std::string_view(block.data(), static_cast<size_t>(in.gcount())));
  }
  return check.is_utf8();
}

std::string line_to_cp852(std::string_view utf8_line, bool first_line) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (first_line && utf8_line.substr(0, kBom.size()) == kBom) utf8_line.remove_prefix(kBom.size());
  return cp852::from_utf8(utf8_line);
}

}  // namespace platform::report_text
