#include "util/utf8.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/reference_utf8.hpp"
#include "util/ascii_scan.hpp"
#include "util/utf8_block_judge.hpp"

namespace quorvel::util {
namespace {

constexpr std::string_view k_fffd = "\xEF\xBF\xBD";

std::string repeat_fffd(int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out.append(k_fffd);
  return out;
}

// Every row's expected text comes from Unicode's description of maximal subparts: the
// longest prefix of a well-formed sequence that cannot be completed is one replacement.
TEST(Utf8LossyTest, ReplacesEachMaximalIllFormedSubpartOnce) {
  struct Case {
    const char* what;
    std::string_view bytes;
    std::string expected;
  };
  const std::string r = std::string(k_fffd);
  const Case cases[] = {
      {"empty", "", ""},
      {"ascii", "plain text\n", "plain text\n"},
      {"valid of every length", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"byte order mark stays", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
      {"largest scalar value", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"overlong four-byte lead then continuations",
       "\xF0\x80\x80"
       "A",
       repeat_fffd(3) + "A"},
      {"overlong two-byte C0", "\xC0\xAF", repeat_fffd(2)},
      {"overlong two-byte C1", "\xC1\xBF", repeat_fffd(2)},
      {"overlong three-byte", "\xE0\x80\xAF", repeat_fffd(3)},
      {"surrogate", "\xED\xA0\x80", repeat_fffd(3)},
      {"last surrogate", "\xED\xBF\xBF", repeat_fffd(3)},
      {"above U+10FFFF", "\xF4\x90\x80\x80", repeat_fffd(4)},
      {"lead bytes F5 to FF", "\xF5\xF8\xFC\xFE\xFF", repeat_fffd(5)},
      {"lone continuation bytes",
       "\x80\xBF"
       "a\x80",
       r + r + "a" + r},
      {"two-byte cut at the end", "ab\xC3", "ab" + r},
      {"three-byte cut after two", "\xE2\x82", r},
      {"four-byte cut after three", "\xF0\x9F\x98", r},
      {"four-byte cut after three, then ascii",
       "\xF0\x9F\x98"
       "z",
       r + "z"},
      {"truncated sequence then a new lead", "\xE2\x82\xE2\x82\xAC", r + "\xE2\x82\xAC"},
      {"lead followed by ascii",
       "\xC3"
       "A",
       r + "A"},
      {"line feed ends a subpart", "\xE2\n\x82", r + "\n" + r},
      {"Unicode's sample row", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + r + r + r + "b" + r + "c" + r + r + "d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lossy(c.bytes), c.expected);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.expected == c.bytes);
  }
}

TEST(Utf8PrefixTest, StopsAtTheFirstIllFormedByteAcrossBlockBoundaries) {
  // Place one bad byte at every offset of a text longer than two scan blocks, so the
  // block search and the byte-wise tail both have to find it.
  const std::string base = "The quick brown fox jumps over \xC3\xA9 the lazy dog.";
  for (std::size_t at = 0; at <= base.size(); ++at) {
    SCOPED_TRACE(at);
    std::string text = base;
    text.insert(at, "\xFF");
    const std::size_t good = valid_utf8_prefix(text);
    // Inserting inside the two-byte character breaks it at its lead instead.
    const std::size_t lead = base.find('\xC3');
    EXPECT_EQ(good, at == lead + 1 ? lead : at);
  }
  EXPECT_EQ(valid_utf8_prefix(base), base.size());
}

// What the reference decoder makes of `bytes`: where each step begins, and whether all
// of them are well formed.
struct Steps {
  std::vector<std::size_t> starts;
  bool well_formed = true;
  friend bool operator==(const Steps&, const Steps&) = default;
};

Steps reference_steps(std::string_view bytes) {
  Steps steps;
  for (std::size_t at = 0; at < bytes.size();) {
    const fuzz::ReferenceStep step = fuzz::reference_step(bytes.substr(at));
    steps.starts.push_back(at);
    steps.well_formed = steps.well_formed && step.well_formed;
    at += step.length;
  }
  return steps;
}

Steps decoder_steps(std::string_view bytes) {
  Steps steps;
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  for (const unsigned char* p = begin; p < begin + bytes.size();) {
    const Utf8Step step = utf8_step(p, begin + bytes.size());
    steps.starts.push_back(static_cast<std::size_t>(p - begin));
    steps.well_formed = steps.well_formed && step.well_formed;
    p += step.length;
  }
  return steps;
}

#if defined(__SSE2__)
// The block judge over `bytes` placed `offset` bytes into its first block, with ASCII
// before them and zeros after, so that a character cut by the end is judged in a block.
Steps judge_steps(std::string_view bytes, std::size_t offset) {
  std::vector<unsigned char> buffer(3 + offset, 'a');
  buffer.insert(buffer.end(), bytes.begin(), bytes.end());
  buffer.resize(3 + (offset + bytes.size() + 1 + 15) / 16 * 16, '\0');
  Utf8BlockJudge judge;
  std::vector<bool> begins;
  for (std::size_t at = 3; at < buffer.size(); at += 16) {
    const unsigned char* p = buffer.data() + at;
    const std::uint32_t bits =
        judge.starts(lanes::load(p), lanes::load(p - 1), lanes::load(p - 2), lanes::load(p - 3));
    for (std::size_t i = 0; i < 16; ++i) begins.push_back(((bits >> i) & 1u) != 0);
  }
  Steps steps;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (begins[offset + i]) steps.starts.push_back(i);
  }
  steps.well_formed = judge.valid();
  return steps;
}
#endif

// The sequence back in UTF-8, to check a decoded scalar value against its bytes.
std::string encode(char32_t c) {
  std::string out;
  const auto put = [&](std::uint32_t v) { out.push_back(static_cast<char>(v)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
  return out;
}

// Where the scalar values of `bytes` disagree with the reference decoder: the byte-wise
// decoder's steps, validity, lossy text and scalar values, and the sixteen-byte judge's
// steps with `bytes` placed at each of the last `judge_offsets` offsets of a block.
// Empty when they all agree.
std::string disagreement(std::string_view bytes, std::size_t judge_offsets) {
  const Steps expected = reference_steps(bytes);
  if (decoder_steps(bytes) != expected) return "byte-wise steps";
  if (is_valid_utf8(bytes) != expected.well_formed) return "is_valid_utf8";
  if (lossy(bytes) != fuzz::reference_lossy(bytes)) return "lossy";
  const std::u32string scalars = decode_scalars(bytes);
  if (scalars.size() != expected.starts.size()) return "scalar count";
  for (std::size_t i = 0; i < scalars.size(); ++i) {
    const std::size_t from = expected.starts[i];
    const std::size_t to = i + 1 < scalars.size() ? expected.starts[i + 1] : bytes.size();
    const std::string_view sequence = bytes.substr(from, to - from);
    if (i == 0 && first_sequence(bytes) != sequence) return "first_sequence";
    if (encode(scalars[i]) != fuzz::reference_lossy(sequence)) {
      return "scalar value " + std::to_string(i);
    }
  }
#if defined(__SSE2__)
  for (std::size_t offset = 16 - judge_offsets; offset < 16; ++offset) {
    if (judge_steps(bytes, offset) != expected) return "judge at offset " + std::to_string(offset);
  }
#else
  (void)judge_offsets;
#endif
  return {};
}

TEST(Utf8DecodersTest, AgreeWithTheReferenceOnEveryInterestingSequence) {
  const char* const cases[] = {
      "",
      "a",
      "\n",
      "\x7F",
      "\xC2\x80",              // lowest two-byte value
      "\xDF\xBF",              // highest two-byte value
      "\xE0\xA0\x80",          // lowest three-byte value
      "\xE0\x9F\xBF",          // overlong three-byte
      "\xED\x9F\xBF",          // last before the surrogates
      "\xED\xA0\x80",          // first surrogate
      "\xED\xBF\xBF",          // last surrogate
      "\xEE\x80\x80",          // first after the surrogates
      "\xEF\xBF\xBF",          // highest three-byte value
      "\xEF\xBB\xBF",          // byte order mark
      "\xF0\x90\x80\x80",      // lowest four-byte value
      "\xF0\x8F\xBF\xBF",      // overlong four-byte
      "\xF4\x8F\xBF\xBF",      // highest scalar value
      "\xF4\x90\x80\x80",      // past U+10FFFF
      "\xF5\x80\x80\x80",      // lead past the last
      "\xC0\x80",              // overlong NUL
      "\xC1\xBF",              // overlong two-byte
      "\x80",                  // lone continuation
      "\xBF\xBF\xBF",          // continuations only
      "\xC3",                  // two-byte cut at the end
      "\xE2\x82",              // three-byte cut after two
      "\xF0\x9F\x98",          // four-byte cut after three
      "\xF0\x9F\x98z",         // four-byte cut by ASCII
      "\xE2\n\x82",            // a line feed ends a subpart
      "\xE2\x82\xE2\x82\xAC",  // a cut sequence, then a whole one
      "\xF0\x80\x80\x41",      // overlong lead taking nothing after it
      "\xFE\xFF",              // bytes that never occur
      "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",  // Unicode's sample row
  };
  for (const char* bytes : cases) {
    EXPECT_EQ(disagreement(bytes, 16), "") << ::testing::PrintToString(std::string(bytes));
  }
}

TEST(Utf8DecodersTest, AgreeWithTheReferenceOnEveryStringOfBoundaryBytes) {
  // The bytes where a rule changes its answer: every string of three of them, and of four
  // behind a four-byte lead, each placed so that it crosses a block boundary in the judge.
  const unsigned char bytes[] = {0x00, 0x0A, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1,
                                 0xED, 0xEE, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
  const unsigned char four_byte_leads[] = {0xF0, 0xF1, 0xF4};
  std::string text;
  const auto check = [&] {
    const std::string found = disagreement(text, 2);
    ASSERT_EQ(found, "") << ::testing::PrintToString(text);
  };
  for (const unsigned char b0 : bytes) {
    for (const unsigned char b1 : bytes) {
      for (const unsigned char b2 : bytes) {
        text = {static_cast<char>(b0), static_cast<char>(b1), static_cast<char>(b2)};
        ASSERT_NO_FATAL_FAILURE(check());
        for (const unsigned char lead : four_byte_leads) {
          text = {static_cast<char>(lead), static_cast<char>(b0), static_cast<char>(b1),
                  static_cast<char>(b2)};
          ASSERT_NO_FATAL_FAILURE(check());
        }
      }
    }
  }
}

TEST(AsciiScanTest, WordAndVectorBlocksMarkTheSameBytes) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> kind(0, 9);
  unsigned char block[16];
  for (int round = 0; round < 50000; ++round) {
    for (unsigned char& b : block) {
      const int k = kind(rng);
      b = static_cast<unsigned char>(k < 3 ? byte(rng) : k < 5 ? '\n' : 'a' + k);
    }
    std::uint32_t high = 0;
    std::uint32_t lf = 0;
    for (std::size_t i = 0; i < 16; ++i) {
      high |= static_cast<std::uint32_t>(block[i] >= 0x80) << i;
      lf |= static_cast<std::uint32_t>(block[i] == '\n') << i;
    }
    const auto first_high = [](std::uint32_t bits, std::size_t width) {
      return bits == 0 ? width : static_cast<std::size_t>(std::countr_zero(bits));
    };
    const BlockBits word = word_scan::scan_block(block);
    ASSERT_EQ(word.high, high & 0xFFu);
    ASSERT_EQ(word.line_feed, lf & 0xFFu);
    ASSERT_EQ(word_scan::first_non_ascii(block), first_high(high & 0xFFu, 8));
    const std::uint32_t mask = k_scan_block == 16 ? 0xFFFFu : 0xFFu;
    const BlockBits used = scan_block(block);
    ASSERT_EQ(used.high, high & mask);
    ASSERT_EQ(used.line_feed, lf & mask);
    ASSERT_EQ(first_non_ascii(block), first_high(high & mask, k_scan_block));
  }
}

}  // namespace
}  // namespace quorvel::util
