#pragma once

// Block-wise searches for the bytes that end an ASCII run, shared by the UTF-8 validator and
// the line measurer. SSE2 looks at 16 bytes per step; elsewhere a 64-bit word does 8.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel::util {

#if defined(__SSE2__)

inline constexpr std::size_t k_scan_block = 16;

// Offset of the first byte of the block at `p` that is not ASCII, or k_scan_block.
inline std::size_t first_non_ascii(const unsigned char* p) noexcept {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const auto mask = static_cast<unsigned>(_mm_movemask_epi8(v));
  return mask == 0 ? k_scan_block : static_cast<std::size_t>(std::countr_zero(mask));
}

// Offset of the first byte of the block at `p` that is a line feed or not ASCII, or
// k_scan_block.
inline std::size_t first_line_feed_or_non_ascii(const unsigned char* p) noexcept {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i lf = _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'));
  const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(v, lf)));
  return mask == 0 ? k_scan_block : static_cast<std::size_t>(std::countr_zero(mask));
}

#else

inline constexpr std::size_t k_scan_block = 8;

namespace detail {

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

// Index of the first flagged byte in memory order.
inline std::size_t first_flagged(std::uint64_t flags) noexcept {
  if (flags == 0) return k_scan_block;
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<std::size_t>(std::countr_zero(flags)) / 8;
  else
    return static_cast<std::size_t>(std::countl_zero(flags)) / 8;
}

}  // namespace detail

inline std::size_t first_non_ascii(const unsigned char* p) noexcept {
  return detail::first_flagged(detail::load_word(p) & detail::k_high);
}

inline std::size_t first_line_feed_or_non_ascii(const unsigned char* p) noexcept {
  const std::uint64_t word = detail::load_word(p);
  const std::uint64_t lf = detail::zero_bytes(word ^ 0x0A0A0A0A0A0A0A0AULL);
  return detail::first_flagged((word & detail::k_high) | lf);
}

#endif

}  // namespace quorvel::util
