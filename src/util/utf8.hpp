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

// The byte ranges of well-formed UTF-8, the one statement of them that every decoder here
// (byte by byte or sixteen bytes at a time) is built from.
namespace utf8_rules {

// Lead bytes by the length of the sequence they begin. The ranges adjoin, so "a lead of
// at least this length" is one range too. Below them lie the continuation bytes and C0,
// C1 (which could only begin overlongs); above, F5..FF (past U+10FFFF): none of those
// begins anything.
inline constexpr unsigned char k_first_two_byte_lead = 0xC2;
inline constexpr unsigned char k_first_three_byte_lead = 0xE0;
inline constexpr unsigned char k_first_four_byte_lead = 0xF0;
inline constexpr unsigned char k_last_lead = 0xF4;
inline constexpr unsigned char k_first_continuation = 0x80;
inline constexpr unsigned char k_last_continuation = 0xBF;

// Leads whose first continuation byte must lie in a narrower range, which keeps out
// overlongs (E0, F0), surrogates (ED) and values past U+10FFFF (F4). Each range shares
// one end with the continuation bytes, so one comparison tells a continuation byte that
// lies outside it.
struct NarrowLead {
  unsigned char lead;
  unsigned char lo;
  unsigned char hi;
};
inline constexpr NarrowLead k_narrow_leads[] = {
    {0xE0, 0xA0, 0xBF},
    {0xED, 0x80, 0x9F},
    {0xF0, 0x90, 0xBF},
    {0xF4, 0x80, 0x8F},
};

constexpr bool narrow_ranges_share_an_end() {
  for (const NarrowLead& n : k_narrow_leads) {
    if (n.lo != k_first_continuation && n.hi != k_last_continuation) return false;
  }
  return true;
}
static_assert(narrow_ranges_share_an_end());
// The continuation bytes are exactly the bytes 10xxxxxx, which the decoders test by bits.
static_assert(k_first_continuation == 0x80 && k_last_continuation == 0xBF);

}  // namespace utf8_rules

namespace detail {

// What a lead byte asks of the bytes after it: how many continuation bytes follow, and the
// range the first of them must lie in.
struct Lead {
  std::uint8_t trail;
  std::uint8_t lo;
  std::uint8_t hi;
  bool lead;
};

constexpr Lead lead_of(unsigned b) {
  using namespace utf8_rules;
  if (b < 0x80) return {0, 0, 0, true};
  if (b < k_first_two_byte_lead || b > k_last_lead) return {0, 0, 0, false};
  const std::uint8_t trail = b >= k_first_four_byte_lead ? 3 : b >= k_first_three_byte_lead ? 2 : 1;
  for (const NarrowLead& n : k_narrow_leads) {
    if (n.lead == b) return {trail, n.lo, n.hi, true};
  }
  return {trail, k_first_continuation, k_last_continuation, true};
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

// The scalar value `step` stands for: the code point of a well-formed sequence at `p`,
// U+FFFD for a maximal ill-formed subpart.
char32_t scalar_value(const unsigned char* p, Utf8Step step) noexcept;

// The scalar values `bytes` decode to, each maximal ill-formed subpart as one U+FFFD.
std::u32string decode_scalars(std::string_view bytes);

// The bytes of the first step of `bytes` (a sequence or an ill-formed subpart); empty
// only when `bytes` is.
std::string_view first_sequence(std::string_view bytes);

// Length of the valid UTF-8 prefix of `bytes`.
std::size_t valid_utf8_prefix(std::string_view bytes);

inline bool is_valid_utf8(std::string_view bytes) {
  return valid_utf8_prefix(bytes) == bytes.size();
}

// `bytes` with every maximal ill-formed subpart replaced by one U+FFFD, the
// substitution Unicode recommends; valid input comes back unchanged.
std::string lossy(std::string_view bytes);

}  // namespace quorvel::util
