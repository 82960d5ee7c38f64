/*
 * Pins the exact bytes of the CSV output. One test runs single fields through append_csv_field
 * into both a string and a LengthCounter. The other drives a CsvWriter through two good records
 * and a refused one, then takes the text.
 */
#include "util/csv.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace quorvel::util {
namespace {

TEST(CsvFieldTest, QuotesOnlyCommasQuotesAndLineBreaks) {
  struct Case {
    std::string_view field;
    std::string_view written;
  };
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {" spaced ", " spaced "},
      {"tab\there", "tab\there"},
      {"semi;colon", "semi;colon"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"notes, old.txt", "\"notes, old.txt\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
      {"a,\"b\"\r\n", "\"a,\"\"b\"\"\r\n\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.field));
    // Text already in the sink shows that the field is appended, not assigned.
    std::string out = "prefix|";
    append_csv_field(out, c.field);
    EXPECT_EQ(out, "prefix|" + std::string(c.written));
    // The counting sink sees the same bytes, so sizes computed with it are exact.
    LengthCounter size;
    append_csv_field(size, c.field);
    EXPECT_EQ(size.length, c.written.size());
  }
}

TEST(CsvWriterTest, WritesRecordsEndedByLineFeedsAndRefusesARaggedRecord) {
  CsvWriter writer;
  const std::array<std::string_view, 3> header = {"a", "b", "c"};
  const std::array<std::string_view, 3> row = {"", "x,y", ""};
  const std::array<std::string_view, 2> ragged = {"1", "2"};
  ASSERT_TRUE(writer.write_record(header));
  ASSERT_TRUE(writer.write_record(row));
  // Two records are in, so this one is reported as number 3, from records_ + 1.
  const Status refused = writer.write_record(ragged);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "CSV record 3 has 2 fields, but the first record has 3");
  // The ragged record left no bytes behind, and the empty fields around the quoted one keep their
  // commas.
  EXPECT_EQ(std::move(writer).finish(), "a,b,c\n,\"x,y\",\n");
}

}  // namespace
}  // namespace quorvel::util
