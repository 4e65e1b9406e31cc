// Field texts scanned a word of eight bytes at a time: the masks and the byte positions the
// amount reading and the XML text writer share.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace app {

// Field texts are scanned a word of eight bytes at a time. A byte's high bit in the masks below
// marks that byte; the sums never carry from one byte into the next, so the marks are exact.
constexpr uint64_t kEachByte = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x80 * kEachByte;
constexpr uint64_t kLowBits = 0x7F * kEachByte;

inline uint64_t load_word(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, 8);
  return word;
}

// The bytes of `word` equal to `c`.
constexpr uint64_t equal_bytes(uint64_t word, unsigned char c) {
  const uint64_t x = word ^ (kEachByte * c);
  return ~(((x & kLowBits) + kLowBits) | x) & kHighBits;
}

// Index in memory order of the first and of the last marked byte of a non-zero mask.
inline int first_byte(uint64_t mask) {
  if constexpr (std::endian::native == std::endian::little) return std::countr_zero(mask) / 8;
  return std::countl_zero(mask) / 8;
}
inline int last_byte(uint64_t mask) {
  if constexpr (std::endian::native == std::endian::little)
    return (63 - std::countl_zero(mask)) / 8;
  return (63 - std::countr_zero(mask)) / 8;
}

}  // namespace app
