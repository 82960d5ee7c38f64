#pragma once

// Block-wise searches for the bytes that end an ASCII run, shared by the UTF-8 validator and
// the line measurer. With SSE2 a step looks at 16 bytes; elsewhere a 64-bit word does 8.
// Both forms are always compiled, so the tests can hold each against the other.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel::util {

namespace word_scan {

inline constexpr std::size_t k_block = 8;
inline constexpr std::uint64_t k_low7 = 0x7F7F7F7F7F7F7F7FULL;
inline constexpr std::uint64_t k_high = 0x8080808080808080ULL;

inline std::uint64_t load_word(const unsigned char* p) noexcept {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// 0x80 in exactly the bytes of `word` that are zero (no borrow crosses bytes, so the
// answer holds for every byte, not only the lowest).
inline std::uint64_t zero_bytes(std::uint64_t word) noexcept {
  return ~(((word & k_low7) + k_low7) | word) & k_high;
}

// Index of the first flagged byte in memory order, or k_block.
inline std::size_t first_flagged(std::uint64_t flags) noexcept {
  if (flags == 0) return k_block;
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<std::size_t>(std::countr_zero(flags)) / 8;
  else
    return static_cast<std::size_t>(std::countl_zero(flags)) / 8;
}

// Offset of the first byte of the block at `p` that is not ASCII, or k_block.
inline std::size_t first_non_ascii(const unsigned char* p) noexcept {
  return first_flagged(load_word(p) & k_high);
}

// Offset of the first byte of the block at `p` that is a line feed or not ASCII, or k_block.
inline std::size_t first_line_feed_or_non_ascii(const unsigned char* p) noexcept {
  const std::uint64_t word = load_word(p);
  return first_flagged((word & k_high) | zero_bytes(word ^ 0x0A0A0A0A0A0A0A0AULL));
}

}  // namespace word_scan

#if defined(__SSE2__)
namespace sse2_scan {

inline constexpr std::size_t k_block = 16;

inline std::size_t first_set(int mask) noexcept {
  return mask == 0 ? k_block
                   : static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
}

inline std::size_t first_non_ascii(const unsigned char* p) noexcept {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return first_set(_mm_movemask_epi8(v));
}

inline std::size_t first_line_feed_or_non_ascii(const unsigned char* p) noexcept {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i lf = _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'));
  return first_set(_mm_movemask_epi8(_mm_or_si128(v, lf)));
}

}  // namespace sse2_scan
namespace ascii_scan = sse2_scan;
#else
namespace ascii_scan = word_scan;
#endif

inline constexpr std::size_t k_scan_block = ascii_scan::k_block;
using ascii_scan::first_line_feed_or_non_ascii;
using ascii_scan::first_non_ascii;

}  // namespace quorvel::util
