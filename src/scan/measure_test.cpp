/*
 * Checks measure_decoded in three ways: against a table of hand-counted texts, against the plain
 * decode-and-count routine measure_slowly, and against measure_decoded_by_steps. The broad tests
 * build texts from pieces drawn with fixed seeds, so a failing text comes back on the next run
 * with the same standard library. Validity is compared with util::is_valid_utf8, and SCOPED_TRACE
 * prints the failing input. Sizes and offsets are spread so that lines, characters and faults fall
 * across the 16-byte and 64-byte steps of the vector path.
 */
#include "scan/measure.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

#include "util/utf8.hpp"

namespace quorvel::scan {
namespace {

TEST(MeasureTest, CountsLinesAndScalarValuesByTheLineModel) {
  struct Case {
    std::string_view bytes;
    std::uint64_t lines, longest, chars;
    bool well_formed;
  };
  // Must outlive `cases`, which only views it. Where the vector path is built, its 1000 bytes go
  // through every stage: a padded block of 16, fifteen chunks (960), one block of 16 and a padded
  // tail of 8.
  const std::string long_ascii(1000, 'x');
  // Carriage returns count as characters, line feeds do not: "ab\r\ncd" has lines of 3 and 2, so 5
  // in all. The literal before "A" is split because A is a hex digit and would otherwise join the
  // escape.
  const Case cases[] = {
      {"", 0, 0, 0, true},
      {"\n", 2, 0, 0, true},
      {"\n\n\n", 4, 0, 0, true},
      {"a\nb\n", 3, 1, 2, true},
      {"a\nb", 2, 1, 2, true},
      {"ab\r\ncd", 2, 3, 5, true},
      {"\r", 1, 1, 1, true},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 1, 3, 3, true},
      {"\xEF\xBB\xBFhi", 1, 3, 3, true},
      {"\xF0\x9F\x98\x80\n\xE2\x82\xAC\xE2\x82\xAC", 2, 2, 3, true},
      {long_ascii, 1, 1000, 1000, true},
      {"short\nthis line is longer than sixteen bytes\nmid", 3, 38, 46, true},
      // Ill-formed bytes count as the replacements they decode to.
      {"\xF0\x80\x80"
       "A",
       1, 4, 4, false},
      {"ab\xE2\x82", 1, 3, 3, false},
      {"\xE2\n\x82", 2, 1, 2, false},
      {"\xFF\xFF\n", 2, 2, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    // Starts as the opposite of the expected answer, so a call that leaves it unwritten fails.
    bool well_formed = !c.well_formed;
    const TextMeasure got = measure_decoded(c.bytes, &well_formed);
    EXPECT_EQ(got.line_count, c.lines);
    EXPECT_EQ(got.max_line_len, c.longest);
    EXPECT_EQ(got.total_chars, c.chars);
    EXPECT_EQ(well_formed, c.well_formed);
  }
}

// The straightforward way: decode, split at line feeds, count non-continuation bytes.
TextMeasure measure_slowly(std::string_view bytes) {
  const std::string text = util::lossy(bytes);
  TextMeasure m;
  // Without this return, the closing step below would count one line for an empty text.
  if (text.empty()) return m;
  std::uint64_t line = 0;
  for (const char c : text) {
    if (c == '\n') {
      ++m.line_count;
      m.total_chars += line;
      m.max_line_len = std::max(m.max_line_len, line);
      line = 0;
    } else if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) {
      ++line;
    }
  }
  // The piece after the last line feed counts even when it is empty: "a\nb\n" gives 3 lines.
  ++m.line_count;
  m.total_chars += line;
  m.max_line_len = std::max(m.max_line_len, line);
  return m;
}

TEST(MeasureTest, RawBytesMeasureLikeTheTextTheyDecodeTo) {
  std::mt19937 rng(42);
  // Neighbouring pieces can join: "\xE2\x82" followed by "\x80" is one valid character. The
  // expected validity is therefore asked of the finished text, not worked out from the pieces
  // drawn.
  const std::string_view pieces[] = {"a",
                                     "word ",
                                     "\n",
                                     "\r\n",
                                     "\xC3\xA9",
                                     "\xE2\x82\xAC",
                                     "\xF0\x9F\x98\x80",
                                     "\xFF",
                                     "\x80",
                                     "\xE2\x82",
                                     "\xF0\x90",
                                     "\xED\xA0\x80",
                                     "0123456789abcdef0123"};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> count(0, 60);
  for (int round = 0; round < 5000; ++round) {
    std::string bytes;
    for (int i = count(rng); i > 0; --i) bytes.append(pieces[pick(rng)]);
    SCOPED_TRACE(::testing::PrintToString(bytes));
    bool well_formed = false;
    const TextMeasure got = measure_decoded(bytes, &well_formed);
    ASSERT_EQ(got, measure_slowly(bytes));
    ASSERT_EQ(well_formed, util::is_valid_utf8(bytes));
    // The identities every non-empty text obeys.
    const std::string text = util::lossy(bytes);
    if (!text.empty()) {
      const auto feeds = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
      const auto scalars =
          static_cast<std::uint64_t>(std::count_if(text.begin(), text.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
          }));
      ASSERT_EQ(got.line_count, feeds + 1);
      // `scalars` includes the line feeds, so they are taken off: "a\nb\n" has 4 scalar values and
      // 2 feeds, giving 3 lines and 2 characters.
      ASSERT_EQ(got.total_chars, scalars - feeds);
    }
  }
}

TEST(MeasureTest, TheVectorAndStepwiseMeasuresAgreeOnLongMixedTexts) {
  // Long enough for the 64-byte chunks, 16-byte blocks and padded edges; pieces chosen so
  // that valid runs, ASCII runs and every kind of fault fall across block boundaries.
  std::mt19937 rng(99);
  const std::string_view valid[] = {"a",
                                    "abcdefghijklmnopqrstuvwxyz0123456789",
                                    "\n",
                                    "\r\n",
                                    "\xC3\xA9",
                                    "\xE2\x82\xAC",
                                    "\xF0\x9F\x98\x80",
                                    "\xED\x9F\xBF",
                                    "\xE0\xA0\x80",
                                    "\xF0\x90\x80\x80",
                                    "\xF4\x8F\xBF\xBF",
                                    "\xEF\xBB\xBF"};
  // Several faults differ from a valid piece first in their second byte, such as E0 80 80 beside
  // E0 A0 80, or ED A0 80 beside ED 9F BF, so judging by the lead byte alone would fail here.
  const std::string_view faults[] = {
      "\xFF",         "\x80",         "\xBF\xBF",     "\xC0\xAF",         "\xC1",
      "\xE0\x80\x80", "\xED\xA0\x80", "\xF0\x80\x80", "\xF4\x90\x80\x80", "\xF5",
      "\xE2\x82",     "\xF0\x9F\x98", "\xC3"};
  std::uniform_int_distribution<std::size_t> pick_valid(0, std::size(valid) - 1);
  std::uniform_int_distribution<std::size_t> pick_fault(0, std::size(faults) - 1);
  std::uniform_int_distribution<int> count(0, 400);
  std::uniform_int_distribution<int> chance(0, 99);
  for (int round = 0; round < 3000; ++round) {
    // A third of the texts stay valid; the rest get faults now and then.
    const int fault_rate = round % 3 == 0 ? 0 : 1 + round % 7;
    std::string bytes;
    // The rate is a percentage per piece: round 8 has rate 2, so only draws 0 and 1 of 0 to 99
    // pick a fault. Rate 0 never does.
    for (int i = count(rng); i > 0; --i)
      bytes.append(chance(rng) < fault_rate ? faults[pick_fault(rng)] : valid[pick_valid(rng)]);
    SCOPED_TRACE(::testing::PrintToString(bytes));
    // The two flags start out different, so they cannot agree merely by both being left unwritten.
    bool fast_ok = false;
    bool slow_ok = true;
    const TextMeasure fast = measure_decoded(bytes, &fast_ok);
    const TextMeasure slow = measure_decoded_by_steps(bytes, &slow_ok);
    ASSERT_EQ(fast, slow);
    // Still an independent check where measure_decoded just forwards to the stepwise way and the
    // comparison above holds trivially.
    ASSERT_EQ(fast, measure_slowly(bytes));
    ASSERT_EQ(fast_ok, slow_ok);
    ASSERT_EQ(fast_ok, util::is_valid_utf8(bytes));
  }
}

TEST(MeasureTest, ChunksOfShortLinesAfterALongOneKeepEveryCount) {
  // Once a line of 63 or more is known, ASCII chunks are counted without visiting each
  // line feed; texts here mix one long line (early, late or never) with runs of short
  // lines and blank lines, so chunks hold none, one or many line feeds at every offset.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> short_len(0, 12);
  // Straddles 63, so some long lines switch the chunk arithmetic on and others fall just short.
  // With feeds at offsets 10, 20 and 50, that arithmetic adds 10 to the open line, 40 - 2 = 38 for
  // the lines inside, and starts the next line at 13.
  std::uniform_int_distribution<int> long_len(60, 140);
  std::uniform_int_distribution<int> lines(1, 300);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int count = lines(rng);
    // -1 matches no line. Rounds divisible by 5 still get a long line at every 37th index,
    // starting with the first.
    const int long_at =
        round % 4 == 0 ? -1 : static_cast<int>(rng() % static_cast<unsigned>(count));
    for (int i = 0; i < count; ++i) {
      text.append(static_cast<std::size_t>(i == long_at || (round % 5 == 0 && i % 37 == 0)
                                               ? long_len(rng)
                                               : short_len(rng)),
                  static_cast<char>('a' + i % 26));
      // Even rounds end in a line feed and so have an empty last line; odd rounds end without one.
      if (i + 1 < count || round % 2 == 0) text.push_back('\n');
    }
    SCOPED_TRACE(::testing::PrintToString(text));
    ASSERT_EQ(measure_decoded(text, nullptr), measure_slowly(text));
  }
}

TEST(MeasureTest, AFaultIsFoundAtEveryOffsetOfALongText) {
  std::string base;
  for (int i = 0; i < 12; ++i) base += "caf\xC3\xA9 na\xC3\xAFve \xE2\x82\xAC \xF0\x9F\x98\x80\n";
  // The base is 12 × 22 = 264 bytes. Offsets inside a character split it, and the last offset
  // appends the fault, so "\xE2\x82" is also tried cut off by the end.
  for (std::size_t at = 0; at <= base.size(); ++at) {
    for (const std::string_view fault : {"\xFF", "\xE2\x82", "\xED\xA0\x80"}) {
      std::string text = base;
      text.insert(at, fault);
      SCOPED_TRACE(::testing::PrintToString(text));
      bool ok = true;
      const TextMeasure got = measure_decoded(text, &ok);
      ASSERT_EQ(ok, util::is_valid_utf8(text));
      ASSERT_EQ(got, measure_slowly(text));
    }
  }
}

}  // namespace
}  // namespace quorvel::scan
