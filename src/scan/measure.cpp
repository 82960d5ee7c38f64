#include "scan/measure.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "util/ascii_scan.hpp"
#include "util/utf8.hpp"

namespace quorvel::scan {
namespace {

// Bits set in a 16-bit mask. std::popcount turns into a library call unless the build
// targets the POPCNT instruction, which the baseline x86-64 does not promise; a few
// shifts and adds inline are several times cheaper on this hot path.
inline std::uint64_t count_bits64(std::uint64_t x) {
#if defined(__POPCNT__)
  return static_cast<std::uint64_t>(std::popcount(x));
#else
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return (x * 0x0101010101010101ull) >> 56;
#endif
}

inline std::uint32_t count_bits16(std::uint32_t x) {
#if defined(__POPCNT__)
  return static_cast<std::uint32_t>(std::popcount(x));
#else
  x = x - ((x >> 1) & 0x5555u);
  x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
  x = (x + (x >> 4)) & 0x0F0Fu;
  return (x + (x >> 8)) & 0x1Fu;
#endif
}

constexpr std::size_t k_block = util::k_scan_block;

class LineTally {
 public:
  void add(std::uint64_t scalars) { line_ += scalars; }
  void end_line() {
    ++m_.line_count;
    m_.total_chars += line_;
    m_.max_line_len = std::max(m_.max_line_len, line_);
    line_ = 0;
  }
  // A stretch whose line feeds are at offsets `first` .. `last` (`count` of them) of a
  // 64-byte ASCII chunk, once the longest line is known to be at least 63: every line
  // wholly inside the chunk is shorter, so only the line it closes and the one it opens
  // need their lengths, and the rest is arithmetic.
  void add_ascii_chunk_lines(std::uint64_t first, std::uint64_t last, std::uint64_t count) {
    line_ += first;
    end_line();
    m_.line_count += count - 1;
    m_.total_chars += (last - first) - (count - 1);
    line_ = 63 - last;
  }
  [[nodiscard]] std::uint64_t longest() const { return m_.max_line_len; }

  // The piece after the last line feed is a line too.
  TextMeasure finish() {
    end_line();
    return m_;
  }

 private:
  TextMeasure m_;
  std::uint64_t line_ = 0;  // scalar values so far on the current line
};

// Adds the ASCII bytes at offsets [from, to) of a block, one scalar value each, ending a
// line at every line feed among them; `line_feeds` holds the block's line-feed bits.
inline void add_ascii(LineTally& tally, std::uint32_t line_feeds, std::size_t from,
                      std::size_t to) {
  std::uint32_t feeds = line_feeds & ((1u << to) - 1u) & ~((1u << from) - 1u);
  while (feeds != 0) {
    const auto at = static_cast<std::size_t>(std::countr_zero(feeds));
    tally.add(at - from);
    tally.end_line();
    from = at + 1;
    feeds &= feeds - 1;
  }
  tally.add(to - from);
}

}  // namespace

TextMeasure measure_decoded_by_steps(std::string_view bytes, bool* well_formed) {
  if (bytes.empty()) {
    if (well_formed != nullptr) *well_formed = true;
    return {};
  }
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  LineTally tally;
  std::uint64_t ill_formed = 0;
  // Block by block while a character that starts in the block can be read whole.
  while (static_cast<std::size_t>(end - p) >= k_block + 3) {
    const util::BlockBits bits = util::scan_block(p);
    if (bits.high == 0) {
      add_ascii(tally, bits.line_feed, 0, k_block);
      p += k_block;
      continue;
    }
    // ASCII runs go by the block's bits; every other character, well formed or not, is
    // one step and one scalar value (for valid text: one byte that is not a continuation).
    std::size_t at = 0;
    while (at < k_block) {
      const std::uint32_t ahead = bits.high & (~0u << at);
      const std::size_t next =
          ahead == 0 ? k_block : static_cast<std::size_t>(std::countr_zero(ahead));
      add_ascii(tally, bits.line_feed, at, next);
      if (next == k_block) {
        at = k_block;
        break;
      }
      const util::Utf8Step step = util::utf8_step_unchecked(p + next);
      ill_formed += step.well_formed ? 0u : 1u;
      tally.add(1);
      at = next + step.length;  // may reach into the next block
    }
    p += at;
  }
  while (p < end) {
    if (*p == '\n') {
      tally.end_line();
      ++p;
      continue;
    }
    const util::Utf8Step step = util::utf8_step(p, end);
    ill_formed += step.well_formed ? 0u : 1u;
    tally.add(1);
    p += step.length;
  }
  if (well_formed != nullptr) *well_formed = ill_formed == 0;
  return tally.finish();
}

#if defined(__SSE2__)
namespace {

// Lanes where the unsigned byte is at least `t`.
inline __m128i at_least(__m128i v, unsigned char t) {
  return _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(static_cast<char>(t))), v);
}
inline __m128i equal(__m128i v, unsigned char t) {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(t)));
}
// Lanes where the unsigned byte lies in [lo, hi]: shifted so that the range starts at the
// lowest signed value, one signed comparison decides.
inline __m128i in_range(__m128i v, unsigned char lo, unsigned char hi) {
  const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
  return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(hi - lo - 127)));
}
inline __m128i continuation(__m128i v) {
  return _mm_cmplt_epi8(v, _mm_set1_epi8(-64));
}
inline __m128i both(__m128i a, __m128i b) {
  return _mm_and_si128(a, b);
}
inline __m128i either(__m128i a, __m128i b) {
  return _mm_or_si128(a, b);
}
inline __m128i but_not(__m128i a, __m128i b) {
  return _mm_andnot_si128(b, a);
}

// Lanes where `lead` forbids `next` as its first continuation byte: overlongs after E0
// and F0, surrogates after ED, values past U+10FFFF after F4.
inline __m128i forbidden_after(__m128i lead, __m128i next) {
  const __m128i from_a0 = at_least(next, 0xA0);
  const __m128i from_90 = at_least(next, 0x90);
  return either(either(but_not(equal(lead, 0xE0), from_a0), both(equal(lead, 0xED), from_a0)),
                either(but_not(equal(lead, 0xF0), from_90), both(equal(lead, 0xF4), from_90)));
}

inline __m128i load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline std::uint32_t low_bits(std::size_t n) {
  return (1u << n) - 1u;
}

// Measures 16 bytes at a time with no chain from one character to the next. Every rule
// of UTF-8 is local, and so is every maximal ill-formed subpart: lead bytes, ASCII and
// bytes that never occur each begin a scalar value (well formed or a U+FFFD), and a
// continuation byte belongs to the one before it exactly when the nearest byte before it
// that is not a continuation is a lead asking for that many, and the first byte after
// that lead lies in the lead's range. So each block is judged from itself and the same
// bytes one, two and three places back, and its scalar values are the bytes that begin one.
class VectorMeasure {
 public:
  // Counts the first `live` bytes of `v0`; v1, v2 and v3 hold the bytes one, two and
  // three places before each.
  // Counts 64 bytes at `p`, whose three bytes before are readable too. Text that is ASCII
  // goes by the line-feed bits alone; judging by 64 bytes keeps the choice predictable
  // for text that is not.
  void chunk(const unsigned char* p) {
    const __m128i a = load(p);
    const __m128i b = load(p + 16);
    const __m128i c = load(p + 32);
    const __m128i d = load(p + 48);
    const __m128i before = load(p - 3);
    if (_mm_movemask_epi8(either(either(either(a, b), either(c, d)), before)) != 0) {
      for (std::size_t at = 0; at < 64; at += 16)
        block(load(p + at), load(p + at - 1), load(p + at - 2), load(p + at - 3), 16);
      return;
    }
    const auto mask = [](__m128i v) {
      return static_cast<std::uint64_t>(
          static_cast<std::uint32_t>(_mm_movemask_epi8(equal(v, '\n'))));
    };
    std::uint64_t feeds = mask(a) | (mask(b) << 16) | (mask(c) << 32) | (mask(d) << 48);
    prev_forbidden_ = _mm_setzero_si128();
    if (tally_.longest() >= 63) {
      // Lines inside the chunk cannot be the longest any more: no loop over line feeds,
      // whose unpredictable count would cost more than the arithmetic.
      if (feeds == 0) {
        tally_.add(64);
      } else {
        tally_.add_ascii_chunk_lines(static_cast<std::uint64_t>(std::countr_zero(feeds)),
                                     63u - static_cast<std::uint64_t>(std::countl_zero(feeds)),
                                     count_bits64(feeds));
      }
      return;
    }
    std::size_t from = 0;
    while (feeds != 0) {
      const auto at = static_cast<std::size_t>(std::countr_zero(feeds));
      tally_.add(at - from);
      tally_.end_line();
      from = at + 1;
      feeds &= feeds - 1;
    }
    tally_.add(64 - from);
  }

  // Counts the first `live` bytes of `v0`; v1, v2 and v3 hold the bytes one, two and
  // three places before each.
  void block(__m128i v0, __m128i v1, __m128i v2, __m128i v3, std::size_t live) {
    const std::uint32_t live_bits = low_bits(live);
    std::uint32_t feeds =
        static_cast<std::uint32_t>(_mm_movemask_epi8(equal(v0, '\n'))) & live_bits;
    const __m128i c0 = continuation(v0);
    const __m128i c1 = continuation(v1);
    const __m128i c2 = continuation(v2);
    // What each byte forbids after itself, here and, shifted in, for the bytes before.
    const __m128i f0 = forbidden_after(v1, v0);
    const __m128i f1 = either(_mm_slli_si128(f0, 1), _mm_srli_si128(prev_forbidden_, 15));
    const __m128i f2 = either(_mm_slli_si128(f0, 2), _mm_srli_si128(prev_forbidden_, 14));
    prev_forbidden_ = f0;
    const __m128i lead1 = in_range(v1, 0xC2, 0xF4);
    const __m128i lead2 = in_range(v2, 0xE0, 0xF4);
    const __m128i lead3 = in_range(v3, 0xF0, 0xF4);
    // The continuation byte is the first, second or third after its lead.
    const __m128i first = but_not(lead1, f0);
    const __m128i second = both(but_not(c1, f1), lead2);
    const __m128i third = both(both(c1, but_not(c2, f2)), lead3);
    const __m128i joined = both(c0, either(first, either(second, third)));

    // Well formed: continuations exactly where leads ask for them, no byte that begins
    // nothing (C0, C1, F5..FF), and nothing forbidden.
    const __m128i wanted = either(lead1, either(lead2, lead3));
    const __m128i no_lead = but_not(at_least(v0, 0xC0), in_range(v0, 0xC2, 0xF4));
    bad_ = either(bad_, either(either(_mm_xor_si128(wanted, c0), no_lead), f0));

    const std::uint32_t starts = ~static_cast<std::uint32_t>(_mm_movemask_epi8(joined)) & live_bits;
    std::uint32_t from = 0;  // bits of the current line in this block: those not below this
    while (feeds != 0) {
      const auto at = static_cast<std::size_t>(std::countr_zero(feeds));
      tally_.add(static_cast<std::uint64_t>(count_bits16(starts & low_bits(at) & ~from)));
      tally_.end_line();
      from = low_bits(at + 1);
      feeds &= feeds - 1;
    }
    tally_.add(static_cast<std::uint64_t>(count_bits16(starts & ~from)));
  }

  [[nodiscard]] bool valid() const { return _mm_movemask_epi8(bad_) == 0; }
  TextMeasure finish() { return tally_.finish(); }

 private:
  LineTally tally_;
  __m128i bad_ = _mm_setzero_si128();
  __m128i prev_forbidden_ = _mm_setzero_si128();  // forbidden_after of the block before
};

// A block at the edge of the data, copied between zeros: none before the start (ASCII
// asks for nothing) and none after the end (a character cut there is found wanting).
void padded_block(VectorMeasure& vm, const unsigned char* begin, const unsigned char* p,
                  std::size_t live) {
  unsigned char buf[48] = {};
  const std::size_t before = std::min<std::size_t>(3, static_cast<std::size_t>(p - begin));
  std::memcpy(buf + 16 - before, p - before, before);
  std::memcpy(buf + 16, p, live);
  vm.block(load(buf + 16), load(buf + 15), load(buf + 14), load(buf + 13), live);
}

}  // namespace

TextMeasure measure_decoded(std::string_view bytes, bool* well_formed) {
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = begin + bytes.size();
  const unsigned char* p = begin;
  VectorMeasure vm;
  if (bytes.size() >= 16) {
    padded_block(vm, begin, p, 16);
    p += 16;
  }
  while (end - p >= 64) {
    vm.chunk(p);
    p += 64;
  }
  while (end - p >= 16) {
    vm.block(load(p), load(p - 1), load(p - 2), load(p - 3), 16);
    p += 16;
  }
  if (p < end) padded_block(vm, begin, p, static_cast<std::size_t>(end - p));
  if (well_formed != nullptr) {
    // A character cut off by the end asks for bytes that are not there.
    const std::size_t n = bytes.size();
    const bool cut =
        (n >= 1 && end[-1] >= 0xC0) || (n >= 2 && end[-2] >= 0xE0) || (n >= 3 && end[-3] >= 0xF0);
    *well_formed = vm.valid() && !cut;
  }
  return bytes.empty() ? TextMeasure{} : vm.finish();
}

#else

TextMeasure measure_decoded(std::string_view bytes, bool* well_formed) {
  return measure_decoded_by_steps(bytes, well_formed);
}

#endif

}  // namespace quorvel::scan
