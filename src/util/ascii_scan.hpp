#pragma once

// Block-wise searches for the bytes that end an ASCII run, shared by the UTF-8 validator and
// the line measurer. With SSE2 a block is 16 bytes; elsewhere a 64-bit word does 8. The
// word form is compiled everywhere, so the tests can hold the two against each other.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "util/byte_lanes.hpp"

namespace quorvel::util {

// One bit per byte of a block, bit i for the byte at offset i.
struct BlockBits {
  std::uint32_t high;       // bytes 0x80 and above: not ASCII
  std::uint32_t line_feed;  // bytes 0x0A
};

namespace word_scan {

inline constexpr std::size_t k_block = 8;

// The bytes in memory order whatever the machine's byte order (one load where it is little).
inline std::uint64_t load_le(const unsigned char* p) noexcept {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < k_block; ++i) word |= std::uint64_t{p[i]} << (8 * i);
  return word;
}

// Gathers the top bit of each byte into the low eight bits (byte i to bit i).
inline std::uint32_t gather_top_bits(std::uint64_t tops) noexcept {
  return static_cast<std::uint32_t>((tops * 0x0002040810204081ULL) >> 56);
}

inline BlockBits scan_block(const unsigned char* p) noexcept {
  constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr std::uint64_t top = 0x8080808080808080ULL;
  const std::uint64_t word = load_le(p);
  // Top bit set in exactly the bytes equal to 0x0A: no carry crosses a byte here.
  const std::uint64_t x = word ^ 0x0A0A0A0A0A0A0A0AULL;
  const std::uint64_t lf = ~(((x & low7) + low7) | x) & top;
  return {gather_top_bits(word & top), gather_top_bits(lf)};
}

inline std::size_t first_non_ascii(const unsigned char* p) noexcept {
  const std::uint32_t high = gather_top_bits(load_le(p) & 0x8080808080808080ULL);
  return high == 0 ? k_block : static_cast<std::size_t>(std::countr_zero(high));
}

}  // namespace word_scan

#if defined(__SSE2__)
namespace sse2_scan {

inline constexpr std::size_t k_block = 16;

inline BlockBits scan_block(const unsigned char* p) noexcept {
  const __m128i v = lanes::load(p);
  return {lanes::top_bits(v), lanes::top_bits(lanes::equal(v, '\n'))};
}

inline std::size_t first_non_ascii(const unsigned char* p) noexcept {
  const std::uint32_t high = lanes::top_bits(lanes::load(p));
  return high == 0 ? k_block : static_cast<std::size_t>(std::countr_zero(high));
}

}  // namespace sse2_scan
namespace ascii_scan = sse2_scan;
#else
namespace ascii_scan = word_scan;
#endif

inline constexpr std::size_t k_scan_block = ascii_scan::k_block;
using ascii_scan::first_non_ascii;
using ascii_scan::scan_block;

}  // namespace quorvel::util
