// UTF-8 reports: the validity test and the conversion of a line to code page 852.
#include "platform/report_text.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/cp852.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

constexpr uint64_t kHighs = 0x8080808080808080ull;

// The length of the character a lead byte starts; 0 for a byte that cannot start one.
size_t lead_length(unsigned char c) {
  return c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
}

}  // namespace

size_t utf8_to_cp852(const char* src, size_t size, char* dst, size_t* taken) {
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  size_t i = 0, o = 0;
  while (i < size) {
    // Runs of ASCII eight bytes at a time; while nothing has shrunk yet they are already
    // in place.
    uint64_t word;
#if defined(__SSE2__)
    // Sixteen bytes at a time where the processor has SSE2.
    if (dst + o == src + i) {
      while (i + 16 <= size &&
             _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i))) == 0)
        i += 16, o += 16;
    } else {
      __m128i v;
      while (i + 16 <= size && (v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)),
                                _mm_movemask_epi8(v) == 0)) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + o), v);
        i += 16, o += 16;
      }
    }
#endif
    if (dst + o == src + i) {
      while (i + 8 <= size && (std::memcpy(&word, s + i, 8), (word & kHighs) == 0)) i += 8, o += 8;
    } else {
      while (i + 8 <= size && (std::memcpy(&word, s + i, 8), (word & kHighs) == 0)) {
        std::memcpy(dst + o, &word, 8);
        i += 8, o += 8;
      }
    }
    if (i == size) break;
    const unsigned char c = s[i];
    if (c < 0x80) {
      dst[o++] = static_cast<char>(c);
      ++i;
      continue;
    }
    const size_t len = lead_length(c);
    if (len == 0 || i + len > size) break;
    char32_t cp = c & (0x7F >> len);
    size_t k = 1;
    for (; k < len && (s[i + k] & 0xC0) == 0x80; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (k < len || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) break;
    const int b = cp852::from_unicode(cp);
    dst[o++] = b < 0 ? '?' : static_cast<char>(b);
    i += len;
  }
  *taken = i;
  return o;
}

bool utf8_unfinished(std::string_view tail) {
  if (tail.empty()) return false;
  const size_t len = lead_length(static_cast<unsigned char>(tail[0]));
  if (len < 2 || tail.size() >= len) return false;
  for (size_t k = 1; k < tail.size(); ++k)
    if ((static_cast<unsigned char>(tail[k]) & 0xC0) != 0x80) return false;
  return true;
}

}  // namespace platform::report_text
