#include "scan/measure.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "util/ascii_scan.hpp"
#include "util/byte_lanes.hpp"
#include "util/utf8.hpp"
#include "util/utf8_block_judge.hpp"

namespace quorvel::scan {
namespace {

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

using namespace util::lanes;
using util::count_bits16;
using util::count_bits64;

inline std::uint32_t low_bits(std::size_t n) {
  return (1u << n) - 1u;
}

// Measures 16 bytes at a time; which bytes begin a scalar value, and whether the text is
// well formed, the UTF-8 judge decides from each block alone.
class VectorMeasure {
 public:
  // Counts 64 bytes at `p`, whose three bytes before are readable too. Text that is ASCII
  // goes by the line-feed bits alone; judging by 64 bytes keeps the choice predictable
  // for text that is not.
  void chunk(const unsigned char* p) {
    const __m128i a = load(p);
    const __m128i b = load(p + 16);
    const __m128i c = load(p + 32);
    const __m128i d = load(p + 48);
    const __m128i before = load(p - 3);
    if (top_bits(either(either(either(a, b), either(c, d)), before)) != 0) {
      for (std::size_t at = 0; at < 64; at += 16)
        block(load(p + at), load(p + at - 1), load(p + at - 2), load(p + at - 3), 16);
      return;
    }
    const auto mask = [](__m128i v) { return std::uint64_t{top_bits(equal(v, '\n'))}; };
    std::uint64_t feeds = mask(a) | (mask(b) << 16) | (mask(c) << 32) | (mask(d) << 48);
    judge_.skipped_ascii();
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
    std::uint32_t feeds = top_bits(equal(v0, '\n')) & live_bits;
    const std::uint32_t starts = judge_.starts(v0, v1, v2, v3) & live_bits;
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

  [[nodiscard]] bool valid() const { return judge_.valid(); }
  TextMeasure finish() { return tally_.finish(); }

 private:
  LineTally tally_;
  util::Utf8BlockJudge judge_;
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
    using namespace util::utf8_rules;
    const std::size_t n = bytes.size();
    const bool cut = (n >= 1 && end[-1] >= k_first_two_byte_lead) ||
                     (n >= 2 && end[-2] >= k_first_three_byte_lead) ||
                     (n >= 3 && end[-3] >= k_first_four_byte_lead);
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
