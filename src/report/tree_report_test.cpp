/*
 * Draws scan results built in memory and checks the text, its computed length and the refusals; no
 * directory is scanned. make_result turns path and kind pairs into entries and passes them to
 * testing::result_of, while drawn renders a result without a pool, so its text is the reference
 * both for the length and for the drawings made on threads. Refusals are provoked by clearing
 * tree_index in the parts.
 */
#include "report/tree_report.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/scan_entries.hpp"

namespace quorvel::report {
namespace {

// A kind other than 'd', 'f' or 'l', such as the 'o' used below, leaves all three type flags
// false.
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
    // Directories and links get counts too, so a drawing that showed them for anything but a file
    // would differ from the expected text. The third item has n = 100, hence 700 lines and
    // 123456700 characters.
    e.line_count = n * 7;
    e.total_chars = n * 1234567;
    // In a long list the unsigned product wraps; 10^64 is a multiple of 2^64, so n is 0 from the
    // 65th item on.
    n *= 10;
  }
  return testing::result_of(std::move(root), std::move(entries), parts);
}

// EXPECT_TRUE lets the test go on after a refusal, so the empty string is returned instead of
// dereferencing a failed result.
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
  // "a" has later siblings, so its children carry a vertical bar; "x" is the last child, so its
  // child carries four spaces.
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
  // The name "\xC3\xA9" is one character in two bytes, which a length counted in characters would
  // get wrong.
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

TEST(TreeReportTest, ALargeTreeDrawnOnThreadsIsTheOneThreadDrawing) {
  // Directories of every shape a drawing is cut along: a wide one, a chain deeper than the
  // levels drawn line by line, last members with and without members of their own, and
  // directories known only from their members' paths.
  std::mt19937 random(11);
  std::vector<std::pair<std::string, char>> items{{".", 'd'}};
  std::vector<std::string> dirs{""};
  std::string chain = "chain";
  // Twelve directories are listed, but the string ends one "/c" deeper than the last of them, so
  // the parent added to dirs next has no entry from this loop.
  for (int level = 0; level < 12; ++level, chain += "/c") items.emplace_back(chain, 'd');
  dirs.push_back(chain);
  for (int i = 0; i < 3000; ++i) items.emplace_back("wide/f" + std::to_string(i), 'f');
  while (items.size() < 20000) {
    const std::string& parent = dirs[random() % dirs.size()];
    const std::string path =
        (parent.empty() ? "" : parent + "/") + "n" + std::to_string(random() % 30);
    const char kind = "dffl"[random() % 4];
    // The path becomes a parent before the draw that drops about one item in six, which is how
    // some directories end up without an entry. With 30 names per parent, paths can also repeat,
    // even with another kind.
    if (kind == 'd' && dirs.size() < 3000) dirs.push_back(path);
    if (random() % 6 != 0) items.emplace_back(path, kind);
  }
  const scan::ScanResult r = make_result("big", items);
  const std::string one = drawn(r);
  EXPECT_EQ(one.size(), tree_report_size(r));
  for (const std::size_t threads : {std::size_t{2}, std::size_t{3}, std::size_t{8}}) {
    SCOPED_TRACE(threads);
    util::ThreadPool pool(threads, std::size_t{1} << 20, false);
    auto many = render_tree(r, &pool);
    ASSERT_TRUE(many) << many.error().message();
    EXPECT_EQ(*many, one);
  }
  // The parts are refused with a pool just as without one.
  const scan::ScanResult bare =
      make_result("big", items, {.abs_paths = true, .content = true, .tree_index = false});
  util::ThreadPool pool(8, std::size_t{1} << 20, false);
  auto refused = render_tree(bare, &pool);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "the scan result holds no tree index");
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
