#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::util {

// One step of decoding: the sequence at the start of the input, either a well-formed UTF-8
// sequence or a maximal ill-formed subpart (at least one byte), which stands for exactly
// one U+FFFD. A maximal subpart never takes in an ASCII byte, so it never holds a line feed.
struct Utf8Step {
  std::uint32_t length;
  bool well_formed;
};

// `p` < `end`. Kept inline: the measurer calls it once per non-ASCII character.
inline Utf8Step utf8_step(const unsigned char* p, const unsigned char* end) noexcept {
  const unsigned lead = p[0];
  if (lead < 0x80) return {1, true};
  // Lead bytes C0, C1 and F5..FF can begin no well-formed sequence; the range of the
  // second byte excludes overlongs (E0, F0), surrogates (ED) and values past U+10FFFF (F4).
  unsigned trail = 0;
  unsigned lo = 0x80;
  unsigned hi = 0xBF;
  if (lead < 0xC2) {
    return {1, false};
  } else if (lead < 0xE0) {
    trail = 1;
  } else if (lead < 0xF0) {
    trail = 2;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead < 0xF5) {
    trail = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return {1, false};
  }
  const auto avail = static_cast<std::size_t>(end - p) - 1;
  if (avail == 0 || p[1] < lo || p[1] > hi) return {1, false};
  if (trail == 1) return {2, true};
  if (avail == 1 || (p[2] & 0xC0u) != 0x80u) return {2, false};
  if (trail == 2) return {3, true};
  if (avail == 2 || (p[3] & 0xC0u) != 0x80u) return {3, false};
  return {4, true};
}

// Length of the valid UTF-8 prefix of `bytes`.
std::size_t valid_utf8_prefix(std::string_view bytes);

inline bool is_valid_utf8(std::string_view bytes) {
  return valid_utf8_prefix(bytes) == bytes.size();
}

// `bytes` with every maximal ill-formed subpart replaced by one U+FFFD, the
// substitution Unicode recommends; valid input comes back unchanged.
std::string lossy(std::string_view bytes);

// Replaces ill-formed subparts of `text`; a valid text is neither copied nor reallocated,
// which keeps the common case free.
void make_valid_utf8(std::string& text);

}  // namespace quorvel::util
