#pragma once

// Sixteen byte lanes at once (SSE2), for the block scans: the ASCII search and the UTF-8
// judge. Only compiled where the target has SSE2; the callers keep a portable path.

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel::util {

// Bits set in a mask of 16 bits (one per lane). std::popcount turns into a library call
// unless the build targets the POPCNT instruction, which the baseline x86-64 does not
// promise; a few shifts and adds inline are several times cheaper on the hot paths.
inline std::uint32_t count_bits16(std::uint32_t x) noexcept {
#if defined(__POPCNT__)
  return static_cast<std::uint32_t>(std::popcount(x));
#else
  x = x - ((x >> 1) & 0x5555u);
  x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
  x = (x + (x >> 4)) & 0x0F0Fu;
  return (x + (x >> 8)) & 0x1Fu;
#endif
}

// The same for a mask of 64 bits (four blocks' worth).
inline std::uint64_t count_bits64(std::uint64_t x) noexcept {
#if defined(__POPCNT__)
  return static_cast<std::uint64_t>(std::popcount(x));
#else
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return (x * 0x0101010101010101ull) >> 56;
#endif
}

#if defined(__SSE2__)
namespace lanes {

inline __m128i load(const unsigned char* p) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// Bit i set when lane i is all ones (or, for bytes, has its top bit set).
inline std::uint32_t top_bits(__m128i v) noexcept {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(v));
}
inline __m128i equal(__m128i v, unsigned char t) noexcept {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(t)));
}
// Lanes where the unsigned byte is at least `t`.
inline __m128i at_least(__m128i v, unsigned char t) noexcept {
  return _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(static_cast<char>(t))), v);
}
// Lanes where the unsigned byte lies in [lo, hi]: shifted so that the range starts at the
// lowest signed value, one signed comparison decides.
inline __m128i in_range(__m128i v, unsigned char lo, unsigned char hi) noexcept {
  const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
  return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(hi - lo - 127)));
}
inline __m128i both(__m128i a, __m128i b) noexcept {
  return _mm_and_si128(a, b);
}
inline __m128i either(__m128i a, __m128i b) noexcept {
  return _mm_or_si128(a, b);
}
inline __m128i but_not(__m128i a, __m128i b) noexcept {
  return _mm_andnot_si128(b, a);
}

}  // namespace lanes
#endif

}  // namespace quorvel::util
