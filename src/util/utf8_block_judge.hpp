#pragma once

// UTF-8 judged sixteen bytes at a time, with no chain from one character to the next.
// Every rule of UTF-8 is local, and so is every maximal ill-formed subpart: lead bytes,
// ASCII and bytes that begin nothing each begin a scalar value (well formed or a U+FFFD),
// and a continuation byte belongs to the one before it exactly when the nearest byte
// before it that is not a continuation is a lead asking for that many, and the first byte
// after that lead lies in the lead's range. So each block is judged from itself and the
// same bytes one, two and three places back. The ranges are those of utf8_rules, the
// same the byte-wise decoder is built from.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "util/byte_lanes.hpp"
#include "util/utf8.hpp"

#if defined(__SSE2__)

namespace quorvel::util {

class Utf8BlockJudge {
 public:
  // The bytes of `v0` that begin a scalar value, bit i for byte i; v1, v2 and v3 hold the
  // bytes one, two and three places before each. Blocks come in the order of the text.
  std::uint32_t starts(__m128i v0, __m128i v1, __m128i v2, __m128i v3) noexcept {
    using namespace lanes;
    using namespace utf8_rules;
    const __m128i c0 = continuation(v0);
    const __m128i c1 = continuation(v1);
    const __m128i c2 = continuation(v2);
    // What each byte forbids after itself, here and, shifted in, for the bytes before.
    const __m128i f0 = forbidden_after(v1, v0);
    const __m128i f1 = either(_mm_slli_si128(f0, 1), _mm_srli_si128(prev_forbidden_, 15));
    const __m128i f2 = either(_mm_slli_si128(f0, 2), _mm_srli_si128(prev_forbidden_, 14));
    prev_forbidden_ = f0;
    const __m128i lead1 = in_range(v1, k_first_two_byte_lead, k_last_lead);
    const __m128i lead2 = in_range(v2, k_first_three_byte_lead, k_last_lead);
    const __m128i lead3 = in_range(v3, k_first_four_byte_lead, k_last_lead);
    // The continuation byte is the first, second or third after its lead.
    const __m128i first = but_not(lead1, f0);
    const __m128i second = both(but_not(c1, f1), lead2);
    const __m128i third = both(both(c1, but_not(c2, f2)), lead3);
    const __m128i joined = both(c0, either(first, either(second, third)));

    // Well formed: continuations exactly where leads ask for them, no byte that begins
    // nothing, and nothing forbidden.
    const __m128i wanted = either(lead1, either(lead2, lead3));
    const __m128i no_lead = but_not(at_least(v0, k_last_continuation + 1),
                                    in_range(v0, k_first_two_byte_lead, k_last_lead));
    bad_ = either(bad_, either(either(_mm_xor_si128(wanted, c0), no_lead), f0));
    return ~top_bits(joined) & 0xFFFFu;
  }

  // The bytes since the last judged block were ASCII, which forbids nothing after itself.
  void skipped_ascii() noexcept { prev_forbidden_ = _mm_setzero_si128(); }

  // Whether every judged block was well formed, apart from a character cut off by the
  // end of the last one.
  [[nodiscard]] bool valid() const noexcept { return _mm_movemask_epi8(bad_) == 0; }

 private:
  static __m128i continuation(__m128i v) noexcept {
    // 80..BF are the lowest signed bytes.
    return _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(utf8_rules::k_last_continuation + 1)));
  }

  // Lanes where a narrow `lead` forbids `next` as its first continuation byte. Only a
  // continuation byte needs the answer (anything else after a lead is wrong already), so
  // the end of the range that is not shared with the continuation bytes decides.
  template <std::size_t I>
  static __m128i outside_range_of(__m128i lead, __m128i next) noexcept {
    constexpr utf8_rules::NarrowLead n = utf8_rules::k_narrow_leads[I];
    const __m128i is_lead = lanes::equal(lead, n.lead);
    if constexpr (n.lo == utf8_rules::k_first_continuation) {
      return lanes::both(is_lead, lanes::at_least(next, static_cast<unsigned char>(n.hi + 1)));
    } else {
      return lanes::but_not(is_lead, lanes::at_least(next, n.lo));
    }
  }

  template <std::size_t... I>
  static __m128i forbidden_after(__m128i lead, __m128i next, std::index_sequence<I...>) noexcept {
    __m128i any = _mm_setzero_si128();
    ((any = lanes::either(any, outside_range_of<I>(lead, next))), ...);
    return any;
  }
  static __m128i forbidden_after(__m128i lead, __m128i next) noexcept {
    return forbidden_after(lead, next,
                           std::make_index_sequence<std::size(utf8_rules::k_narrow_leads)>{});
  }

  __m128i bad_ = _mm_setzero_si128();
  __m128i prev_forbidden_ = _mm_setzero_si128();  // forbidden_after of the block before
};

}  // namespace quorvel::util

#endif
