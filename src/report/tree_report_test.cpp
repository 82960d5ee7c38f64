#include "report/tree_report.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scan_entries.hpp"

namespace quorvel::report {
namespace {

scan::ScanResult make_result(std::string root, std::vector<std::pair<std::string, char>> items,
                             scan::ScanParts parts = {}) {
  std::vector<scan::Entry> entries;
  std::uint64_t n = 1;
  for (auto& [path, kind] : items) {
    scan::Entry& e = entries.emplace_back();
    e.rel_path = path;
    e.is_dir = kind == 'd';
    e.is_file = kind == 'f';
    e.is_symlink = kind == 'l';
    e.line_count = n * 7;
    e.total_chars = n * 1234567;
    n *= 10;
  }
  return testing::result_of(std::move(root), std::move(entries), parts);
}

std::string drawn(const scan::ScanResult& r) {
  auto out = render_tree(r);
  EXPECT_TRUE(out) << out.error().message();
  return out ? *out : std::string();
}

TEST(TreeReportTest, ShowsCountsOnlyForFilesAndCarriesPrefixesByLastChild) {
  const scan::ScanResult r = make_result("proj", {{".", 'd'},
                                                  {"a", 'd'},
                                                  {"a/f", 'f'},
                                                  {"a/l", 'l'},
                                                  {"a/o", 'o'},
                                                  {"b", 'f'},
                                                  {"x//y", 'f'}});
  EXPECT_EQ(drawn(r),
            "TREE\nproj\n.\n"
            "\u251C\u2500\u2500 a\n"
            "\u2502   \u251C\u2500\u2500 f (lines=700 chars=123456700)\n"
            "\u2502   \u251C\u2500\u2500 l\n"
            "\u2502   \u2514\u2500\u2500 o\n"
            "\u251C\u2500\u2500 b (lines=700000 chars=123456700000)\n"
            "\u2514\u2500\u2500 x\n"
            "    \u2514\u2500\u2500 y\n");  // no entry spells "x/y", so no counts
}

TEST(TreeReportTest, SizeIsExactlyTheLengthOfTheReport) {
  const std::vector<std::vector<std::pair<std::string, char>>> shapes = {
      {},
      {{".", 'd'}},
      {{"only", 'f'}},
      {{"a", 'd'}, {"a/b", 'd'}, {"a/b/c", 'f'}, {"a/d", 'f'}, {"e", 'f'}, {"\xC3\xA9", 'f'}},
  };
  for (const auto& shape : shapes) {
    const scan::ScanResult r = make_result("some/root", shape);
    EXPECT_EQ(tree_report_size(r), drawn(r).size());
  }
}

TEST(TreeReportTest, RefusesAResultScannedWithoutItsTreeIndex) {
  const scan::ScanResult r = make_result("proj", {{".", 'd'}, {"f", 'f'}},
                                         {.abs_paths = true, .content = true, .tree_index = false});
  auto out = render_tree(r);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "the scan result holds no tree index");
  std::string appended = "kept";
  const util::Status status = append_tree(r, appended);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "the scan result holds no tree index");
  EXPECT_EQ(appended, "kept");  // nothing half-drawn is left behind
}

}  // namespace
}  // namespace quorvel::report
