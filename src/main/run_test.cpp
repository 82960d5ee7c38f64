#include "main/run.hpp"

#include <gtest/gtest.h>

namespace quorvel::cli {
namespace {

TEST(EffectiveFormatTest, PreviewRequestsTurnTheDefaultTreeIntoText) {
  struct Case {
    OutputFormat format;
    std::uint64_t head, tail;
    bool full;
    OutputFormat expected;
  };
  const Case cases[] = {
      {OutputFormat::tree, 0, 0, false, OutputFormat::tree},
      {OutputFormat::tree, 5, 0, false, OutputFormat::text},
      {OutputFormat::tree, 0, 3, false, OutputFormat::text},
      {OutputFormat::tree, 0, 0, true, OutputFormat::text},
      {OutputFormat::text, 0, 0, false, OutputFormat::text},
      {OutputFormat::csv, 5, 5, true, OutputFormat::csv},
      {OutputFormat::sqlite, 1, 0, true, OutputFormat::sqlite},
  };
  for (const Case& c : cases) {
    Args args;
    args.format = c.format;
    args.head = c.head;
    args.tail = c.tail;
    args.full = c.full;
    EXPECT_EQ(effective_format(args), c.expected)
        << static_cast<int>(c.format) << " " << c.head << " " << c.tail << " " << c.full;
  }
}

}  // namespace
}  // namespace quorvel::cli
