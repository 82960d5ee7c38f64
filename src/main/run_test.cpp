/*
 * Checks how parsed arguments become the run's format and the scan's options, without scanning
 * anything or writing output. Both functions depend only on the Args they are given, so each case
 * fills a fresh Args and compares the result. The scan options build on the effective format,
 * which is why a preview request also changes which parts the scan keeps.
 */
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
  // Head, tail and full each switch the tree to text on their own. The other formats keep their
  // place even with previews set, as the csv and sqlite rows show.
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

TEST(ScanOptionsTest, TheScanKeepsWhatTheEffectiveFormatsConsumerReads) {
  struct Case {
    const char* what;
    OutputFormat format;
    std::uint64_t head, tail;
    bool full;
    scan::ScanParts expected;
  };
  constexpr scan::ScanParts k_tree_only{.abs_paths = false, .content = false, .tree_index = true};
  constexpr scan::ScanParts k_tree_and_content{
      .abs_paths = false, .content = true, .tree_index = true};
  // Text needs file content only when a preview is asked for. Csv never takes it, even with head,
  // tail and full all set, while sqlite takes it with none of them set.
  const Case cases[] = {
      {"tree", OutputFormat::tree, 0, 0, false, k_tree_only},
      {"tree with a head becomes text", OutputFormat::tree, 2, 0, false, k_tree_and_content},
      {"tree with --full becomes text", OutputFormat::tree, 0, 0, true, k_tree_and_content},
      {"text without a preview", OutputFormat::text, 0, 0, false, k_tree_only},
      {"text with a tail", OutputFormat::text, 0, 4, false, k_tree_and_content},
      {"csv, a preview ignored",
       OutputFormat::csv,
       3,
       3,
       true,
       {.abs_paths = false, .content = false, .tree_index = false}},
      {"sqlite",
       OutputFormat::sqlite,
       0,
       0,
       false,
       {.abs_paths = true, .content = true, .tree_index = false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Args args;
    args.format = c.format;
    args.head = c.head;
    args.tail = c.tail;
    args.full = c.full;
    // These settings must arrive unchanged whatever the format, so they are the same in every
    // case. The cap of 17 differs from the default, so an option left uncopied would show.
    args.include_hidden = true;
    args.depth = 3;
    args.max_bytes = 17;
    const scan::ScanOptions options = scan_options_for(args);
    EXPECT_EQ(options.parts.abs_paths, c.expected.abs_paths);
    EXPECT_EQ(options.parts.content, c.expected.content);
    EXPECT_EQ(options.parts.tree_index, c.expected.tree_index);
    EXPECT_TRUE(options.include_hidden);
    EXPECT_EQ(options.depth, std::optional<std::uint64_t>(3));
    EXPECT_EQ(options.max_bytes, 17u);
  }
}

// scan_options_for always overwrites the scan's own cap with the one in Args. The two defaults are
// declared separately, so they must agree for a run without a cap option to behave like a plain
// scan.
TEST(ScanOptionsTest, TheCommandLinesDefaultCapIsTheScansDefault) {
  EXPECT_EQ(Args{}.max_bytes, scan::ScanOptions{}.max_bytes);
  EXPECT_EQ(scan::k_default_max_bytes, 2000000u);
}

}  // namespace
}  // namespace quorvel::cli
