// Whether a text holds any of a few byte values (or, on request, any byte above 127),
// tested 16 bytes at a time where the processor has SSE2. The PDF copy runs this over
// every report line, where nearly every line holds none of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace report {

template <bool kHigh, unsigned char... kBytes>
bool has_any_byte(const char* p, size_t n) {
  const auto byte_hit = [](unsigned char c) {
    return (kHigh && c >= 0x80) || ((c == kBytes) || ...);
  };
#if defined(__SSE2__)
  const auto block_hit = [](const char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i hit = kHigh ? v : _mm_setzero_si128();  // the sign bit marks a byte above 127
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kBytes))))), ...);
    return _mm_movemask_epi8(hit) != 0;
  };
  if (n >= 16) {
    // The last block overlaps the ones before when the length is not a multiple of 16.
    for (size_t i = 0; i + 16 < n; i += 16)
      if (block_hit(p + i)) return true;
    return block_hit(p + n - 16);
  }
#endif
  for (size_t i = 0; i < n; ++i)
    if (byte_hit(static_cast<unsigned char>(p[i]))) return true;
  return false;
}

}  // namespace report
