#include "util/utf8.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "util/ascii_scan.hpp"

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

TEST(Utf8MakeValidTest, LeavesValidTextInPlaceAndRepairsTheRest) {
  std::string valid = "gr\xC3\xBC\xC3\x9F dich, " + std::string(100, 'x');
  const char* before = valid.data();
  make_valid_utf8(valid);
  EXPECT_EQ(valid.data(), before);
  std::string broken =
      "a\xFF"
      "b";
  make_valid_utf8(broken);
  EXPECT_EQ(broken, "a" + std::string(k_fffd) + "b");
}

// A decoder written the long way, from code point arithmetic rather than byte ranges: the
// scalar value is built, then judged; a prefix that can still become valid keeps going.
std::string reference_lossy(std::string_view in) {
  std::string out;
  std::size_t i = 0;
  const auto cont = [&](std::size_t k) {
    return k < in.size() && (static_cast<unsigned char>(in[k]) & 0xC0u) == 0x80u;
  };
  while (i < in.size()) {
    const auto b = static_cast<unsigned char>(in[i]);
    std::size_t len = b < 0x80                ? 1
                      : b >= 0xC0 && b < 0xE0 ? 2
                      : b >= 0xE0 && b < 0xF0 ? 3
                      : b >= 0xF0 && b < 0xF8 ? 4
                                              : 0;
    if (len == 1) {
      out.push_back(in[i++]);
      continue;
    }
    // Take continuation bytes while the prefix so far can still be completed.
    std::size_t took = 1;
    std::uint32_t cp = len == 2 ? (b & 0x1Fu) : len == 3 ? (b & 0x0Fu) : (b & 0x07u);
    bool possible = len != 0;
    while (possible && took < len && cont(i + took)) {
      const std::uint32_t next = (cp << 6) | (static_cast<unsigned char>(in[i + took]) & 0x3Fu);
      const std::size_t left = len - took - 1;  // continuation bytes still to come
      const std::uint32_t lo = next << (6 * left);
      const std::uint32_t hi = lo | ((1u << (6 * left)) - 1);
      const std::uint32_t min_for_len = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
      const bool overlong = hi < min_for_len;
      const bool too_big = lo > 0x10FFFF;
      const bool surrogate = lo >= 0xD800 && hi <= 0xDFFF;
      if (overlong || too_big || surrogate) break;
      cp = next;
      ++took;
    }
    if (possible && took == len) {
      out.append(in.substr(i, len));
    } else {
      out.append(k_fffd);
    }
    i += took;
  }
  return out;
}

TEST(Utf8LossyTest, AgreesWithAReferenceDecoderOnRandomBytes) {
  std::mt19937 rng(20261220);
  // Bytes drawn mostly from the interesting ranges: leads, continuations and ASCII.
  const unsigned char palette[] = {'a',  '\n', 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                   0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xED,
                                   0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof palette - 1);
  std::uniform_int_distribution<std::size_t> length(0, 40);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes(length(rng), '\0');
    for (char& c : bytes) c = static_cast<char>(palette[pick(rng)]);
    const std::string expected = reference_lossy(bytes);
    ASSERT_EQ(lossy(bytes), expected) << ::testing::PrintToString(bytes);
    ASSERT_EQ(is_valid_utf8(bytes), expected == bytes) << ::testing::PrintToString(bytes);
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
