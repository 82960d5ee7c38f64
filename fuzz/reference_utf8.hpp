#pragma once

// A slow, independent UTF-8 decoder for the fuzz checks. It decides well-formedness from
// the code points a prefix can still reach, not from the byte-range table the program
// uses, so the two agree only when both are right.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::fuzz {

namespace detail {

// Whether bytes[0, k) of an n-byte sequence can still become a well-formed sequence: the
// code points reachable by filling in continuation bytes include a valid one.
inline bool reachable(std::string_view bytes, std::size_t k, std::size_t n) {
  static constexpr std::uint32_t k_lo[] = {0, 0, 0x80, 0x800, 0x10000};
  static constexpr std::uint32_t k_hi[] = {0, 0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
  static constexpr std::uint32_t k_lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  const auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
  };
  std::uint32_t low = byte(0) & k_lead_bits[n];
  std::uint32_t high = low;
  for (std::size_t i = 1; i < n; ++i) {
    const std::uint32_t fill_low = i < k ? byte(i) & 0x3FU : 0x00U;
    const std::uint32_t fill_high = i < k ? byte(i) & 0x3FU : 0x3FU;
    low = (low << 6) | fill_low;
    high = (high << 6) | fill_high;
  }
  low = std::max(low, k_lo[n]);
  high = std::min(high, k_hi[n]);
  if (low > high) return false;
  // Reachable unless everything left is a surrogate.
  return !(low >= 0xD800 && high <= 0xDFFF);
}

inline std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC0 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  return 0;  // a continuation byte or F8..FF: never a lead
}

}  // namespace detail

// Bytes taken at the start of `bytes` and whether they form a well-formed sequence.
struct ReferenceStep {
  std::size_t length;
  bool well_formed;
};

inline ReferenceStep reference_step(std::string_view bytes) {
  const std::size_t n = detail::sequence_length(static_cast<unsigned char>(bytes[0]));
  if (n == 1) return {1, true};
  if (n == 0) return {1, false};
  std::size_t taken = 0;  // longest prefix that can still become well-formed
  for (std::size_t k = 1; k <= n && k <= bytes.size(); ++k) {
    if (k > 1 && (static_cast<unsigned char>(bytes[k - 1]) & 0xC0U) != 0x80U) break;
    if (!detail::reachable(bytes, k, n)) break;
    taken = k;
  }
  if (taken == n) return {n, true};
  return {std::max<std::size_t>(taken, 1), false};
}

// Each maximal ill-formed subpart becomes one U+FFFD.
inline std::string reference_lossy(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    const ReferenceStep step = reference_step(bytes);
    if (step.well_formed) {
      out.append(bytes.substr(0, step.length));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    bytes.remove_prefix(step.length);
  }
  return out;
}

inline bool reference_is_valid(std::string_view bytes) {
  while (!bytes.empty()) {
    const ReferenceStep step = reference_step(bytes);
    if (!step.well_formed) return false;
    bytes.remove_prefix(step.length);
  }
  return true;
}

struct ReferenceMeasure {
  std::uint64_t scalars = 0;
  std::uint64_t line_feeds = 0;
  std::uint64_t longest_line = 0;
};

// Counts over valid UTF-8 text, one scalar value at a time.
inline ReferenceMeasure reference_measure(std::string_view text) {
  ReferenceMeasure m;
  std::uint64_t line = 0;
  while (!text.empty()) {
    const ReferenceStep step = reference_step(text);
    ++m.scalars;
    if (text[0] == '\n') {
      ++m.line_feeds;
      line = 0;
    } else {
      m.longest_line = std::max(m.longest_line, ++line);
    }
    text.remove_prefix(step.length);
  }
  return m;
}

}  // namespace quorvel::fuzz
