/*
 * Pins down which words count as numbers and format names, and which fault is reported for a bad
 * number. The tables lean on the edges: the largest 64-bit value, the values just above it, and
 * words that mix two faults.
 */
#include "main/value_syntax.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace quorvel::cli {
namespace {

TEST(ParseU64Test, AcceptsDigitsWithOneOptionalPlus) {
  struct Case {
    std::string_view word;
    std::uint64_t value;
  };
  // Length alone must not cause an overflow: leading zeros keep the running value at 0, so the
  // longest word here still ends at the maximum.
  const Case cases[] = {
      {"0", 0},
      {"3", 3},
      {"+3", 3},
      {"007", 7},
      {"+0", 0},
      {"2000000", 2000000},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"+18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"00000000000000000000000018446744073709551615", std::numeric_limits<std::uint64_t>::max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word));
    const auto got = parse_u64(c.word);
    // Fatal, because std::get on the wrong alternative would throw. The first row of the wrong
    // kind therefore ends this test.
    ASSERT_TRUE(std::holds_alternative<std::uint64_t>(got));
    EXPECT_EQ(std::get<std::uint64_t>(got), c.value);
  }
}

TEST(ParseU64Test, RejectsEverythingElseWithTheFirstFaultMet) {
  struct Case {
    std::string_view word;
    NumberError error;
  };
  // The two values just above the maximum fail in different ways. In "18446744073709551616" the
  // last digit is too big for the prefix 1844674407370955161, while in "18446744073709551620" the
  // prefix 1844674407370955162 is already too big for any further digit, even 0.
  const Case cases[] = {
      {"", NumberError::empty},
      {"+", NumberError::invalid_digit},
      {"-", NumberError::invalid_digit},
      {"-1", NumberError::invalid_digit},
      {"-0", NumberError::invalid_digit},
      {"++3", NumberError::invalid_digit},
      {" 3", NumberError::invalid_digit},
      {"3 ", NumberError::invalid_digit},
      {"1_000", NumberError::invalid_digit},
      {"0x10", NumberError::invalid_digit},
      {"1e3", NumberError::invalid_digit},
      {"\xD9\xA3", NumberError::invalid_digit},  // ARABIC-INDIC DIGIT THREE
      {"18446744073709551616", NumberError::too_large},
      {"18446744073709551620", NumberError::too_large},
      {"99999999999999999999", NumberError::too_large},
      // Read from the left: an overflow before a bad digit is an overflow, and the other
      // way round.
      {"99999999999999999999x", NumberError::too_large},
      {"1x99999999999999999999", NumberError::invalid_digit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word));
    const auto got = parse_u64(c.word);
    ASSERT_TRUE(std::holds_alternative<NumberError>(got));
    EXPECT_EQ(std::get<NumberError>(got), c.error);
  }
}

// The wording is part of the usage messages, where it follows the colon after an invalid number,
// so a change here also changes the rows expected in the usage error tests.
TEST(ParseU64Test, ReasonsReadAsTheMessagesShowThem) {
  EXPECT_EQ(number_error_text(NumberError::empty), "cannot parse integer from empty string");
  EXPECT_EQ(number_error_text(NumberError::invalid_digit), "invalid digit found in string");
  EXPECT_EQ(number_error_text(NumberError::too_large), "number too large to fit in target type");
}

TEST(ParseFormatTest, MatchesTheFourNamesExactly) {
  EXPECT_EQ(parse_format("tree"), OutputFormat::tree);
  EXPECT_EQ(parse_format("text"), OutputFormat::text);
  EXPECT_EQ(parse_format("csv"), OutputFormat::csv);
  EXPECT_EQ(parse_format("sqlite"), OutputFormat::sqlite);
  // Near misses rule out looser matching: "sqlite3" only starts with a name, "t" starts two of
  // them, and the padded words show that spaces are not trimmed.
  for (const std::string_view bad : {"", "TREE", "Text", "txt", "csv ", " csv", "sqlite3", "t"}) {
    SCOPED_TRACE(std::string(bad));
    EXPECT_EQ(parse_format(bad), std::nullopt);
  }
}

}  // namespace
}  // namespace quorvel::cli
