// Values written as XML character data that keeps the document well-formed: text that already
// is passes unchanged, anything else is escaped or replaced. Inline: the document writer puts
// every value of every row through it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/word_scan.h"

namespace app {

inline bool is_xml_char(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Length of the well-formed UTF-8 sequence of an XML character at the start of `s`, 0 if none.
inline size_t utf8_length(std::string_view s) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  size_t len;
  uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  for (size_t i = 1; i < len; ++i) {
    if (!cont(i)) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  const uint32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
  return cp >= min && is_xml_char(cp) ? len : 0;
}

// Length of a reference the document may hold at the start of `s` ("&amp;", "&#261;" ...),
// 0 if none: without a document type only the five predefined entities exist.
inline size_t reference_length(std::string_view s) {
  for (std::string_view e : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
    if (s.substr(0, e.size()) == e) return e.size();
  if (s.size() < 4 || s[1] != '#') return 0;
  const bool hex = s[2] == 'x';
  size_t i = hex ? 3 : 2;
  uint32_t cp = 0;
  const size_t first = i;
  for (; i < s.size() && i - first < 8; ++i) {
    const char c = s[i];
    int d = c >= '0' && c <= '9'          ? c - '0'
            : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
    if (d < 0) break;
    cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
  }
  if (i == first || i >= s.size() || s[i] != ';' || !is_xml_char(cp)) return 0;
  return i + 1;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Bytes that stand for themselves in character data: printable ASCII but < & >, and the
// three white-space controls.
constexpr auto kPlainByte = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<size_t>(c)] = true;
  plain['<'] = plain['&'] = plain['>'] = false;
  plain['\t'] = plain['\n'] = plain['\r'] = true;
  return plain;
}();

// The bytes of `word` that do not simply stand for themselves: controls (tab, CR and LF
// included: they are passed on one by one), bytes from 0x80, and < & >. With bit 1 set, "<"
// (0x3C) reads as ">" (0x3E) and no other byte does: one compare finds both.
constexpr uint64_t attention_bytes(uint64_t word) {
  const uint64_t controls = ~((word & kLowBits) + kEachByte * (0x80 - 0x20)) & kHighBits;
  return (word | controls | equal_bytes(word, '&') | equal_bytes(word | (kEachByte * 2), '>')) &
         kHighBits;
}

// Copies the bytes of s[0, n) that stand for themselves, up to the first that needs
// attention, to `out`; returns how many. Eight bytes are checked and stored at a time, so up
// to seven more bytes of s may be stored behind them (within out[0, n)).
inline size_t copy_plain(char* out, const char* s, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t word = load_word(s + i);
    std::memcpy(out + i, &word, 8);
    if (const uint64_t marked = attention_bytes(word)) return i + first_byte(marked);
  }
  if (i == n) return n;
  if (n >= 8) {
    // The last few bytes: the word ending at n holds them; its first bytes passed already.
    const uint64_t word = load_word(s + n - 8);
    std::memcpy(out + n - 8, &word, 8);
    const uint64_t marked = attention_bytes(word);
    return marked ? n - 8 + first_byte(marked) : n;
  }
  for (; i < n && kPlainByte[static_cast<unsigned char>(s[i])]; ++i) out[i] = s[i];
  return i;
}

// Writes text[*i], a byte that needs attention, as the document holds it and moves *i past
// what it took: a whole reference or UTF-8 sequence passes unchanged.
inline char* write_special(char* out, std::string_view text, size_t* i) {
  const size_t at = *i;
  const unsigned char c = static_cast<unsigned char>(text[at]);
  size_t keep = 1;        // bytes passed on as they are
  std::string_view with;  // or what replaces the byte
  if (c == '>') {
    if (at >= 2 && text[at - 1] == ']' && text[at - 2] == ']') with = "&gt;";
  } else if (c == '<') {
    with = "&lt;";
  } else if (c == '&') {
    keep = reference_length(text.substr(at));
    if (keep == 0) with = "&amp;";
  } else if (!kPlainByte[c]) {
    keep = c < 0x80 ? 0 : utf8_length(text.substr(at));
    if (keep == 0) with = kReplacement;
  }
  if (!with.empty()) {
    std::memcpy(out, with.data(), with.size());
    *i = at + 1;
    return out + with.size();
  }
  std::memcpy(out, text.data() + at, keep);
  *i = at + keep;
  return out + keep;
}

// Room character data needs: at most 5 bytes ("&amp;") for each byte of the text.
constexpr size_t xml_text_room(size_t size) {
  return 5 * size;
}

// Writes `text` as append_xml_text does, at `out`, which has xml_text_room(text.size())
// bytes; returns the end of what it wrote.
inline char* write_xml_text(char* out, std::string_view text) {
  for (size_t i = 0;;) {
    const size_t plain = copy_plain(out, text.data() + i, text.size() - i);
    out += plain;
    i += plain;
    if (i == text.size()) return out;
    out = write_special(out, text, &i);
  }
}

// Appends `text` to `out` as XML character data that keeps the document well-formed: text
// that already is passes unchanged; a "<", a "&" that begins no predefined entity or valid
// character reference, and a ">" after "]]" are written as references, and bytes that are
// not UTF-8 or not XML characters become U+FFFD.
void append_xml_text(std::string& out, std::string_view text);

}  // namespace app
