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

namespace detail {

// What a lead byte asks of the bytes after it: how many continuation bytes follow, and the
// range the first of them must lie in, which keeps out overlongs (E0, F0), surrogates (ED)
// and values past U+10FFFF (F4). C0, C1 and F5..FF begin nothing and are not leads.
struct Lead {
  std::uint8_t trail;
  std::uint8_t lo;
  std::uint8_t hi;
  bool lead;
};

constexpr Lead lead_of(unsigned b) {
  if (b < 0x80) return {0, 0, 0, true};
  if (b < 0xC2) return {0, 0, 0, false};
  if (b < 0xE0) return {1, 0x80, 0xBF, true};
  if (b == 0xE0) return {2, 0xA0, 0xBF, true};
  if (b == 0xED) return {2, 0x80, 0x9F, true};
  if (b < 0xF0) return {2, 0x80, 0xBF, true};
  if (b == 0xF0) return {3, 0x90, 0xBF, true};
  if (b < 0xF4) return {3, 0x80, 0xBF, true};
  if (b == 0xF4) return {3, 0x80, 0x8F, true};
  return {0, 0, 0, false};
}

struct LeadTable {
  Lead at[256];
  constexpr LeadTable() : at() {
    for (unsigned b = 0; b < 256; ++b) at[b] = lead_of(b);
  }
};
inline constexpr LeadTable k_leads{};

// Joins the judgements without branches, so that text mixing sequence lengths, or bytes
// that are not UTF-8 at all, cost no mispredictions.
inline Utf8Step judge(unsigned b0, unsigned b1, unsigned b2, unsigned b3) noexcept {
  const Lead& l = k_leads.at[b0];
  const unsigned a1 = static_cast<unsigned>(l.trail >= 1) & static_cast<unsigned>(b1 >= l.lo) &
                      static_cast<unsigned>(b1 <= l.hi);
  const unsigned a2 =
      a1 & static_cast<unsigned>(l.trail >= 2) & static_cast<unsigned>((b2 & 0xC0u) == 0x80u);
  const unsigned a3 =
      a2 & static_cast<unsigned>(l.trail >= 3) & static_cast<unsigned>((b3 & 0xC0u) == 0x80u);
  const unsigned length = 1 + a1 + a2 + a3;
  return {length, l.lead && length == l.trail + 1u};
}

}  // namespace detail

// `p` < `end`.
inline Utf8Step utf8_step(const unsigned char* p, const unsigned char* end) noexcept {
  const auto avail = static_cast<std::size_t>(end - p);
  if (avail >= 4) return detail::judge(p[0], p[1], p[2], p[3]);
  // A missing byte reads as 0, which continues nothing.
  return detail::judge(p[0], avail > 1 ? p[1] : 0u, avail > 2 ? p[2] : 0u, 0u);
}

// As utf8_step, for a `p` with at least four readable bytes.
inline Utf8Step utf8_step_unchecked(const unsigned char* p) noexcept {
  return detail::judge(p[0], p[1], p[2], p[3]);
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
