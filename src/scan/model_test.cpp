/*
 * Checks that scan results accept entries only in path order, and that the tree built over them
 * survives moves. The order cases go through both the index builder and the standalone check,
 * which must agree down to the error text. The ScanResult tests then go through from_sorted with
 * and without an index, and through a move construction followed by a move assignment.
 */
#include "scan/model.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "scan/tree_index.hpp"
#include "support/scan_entries.hpp"

namespace quorvel::scan {
namespace {

using testing::make_entry;

// Keeps the order and any duplicates of the given paths, so a test can hand over a list that is
// deliberately out of order.
std::vector<Entry> entries_of(const std::vector<std::string>& paths) {
  std::vector<Entry> entries;
  for (const std::string& path : paths) entries.push_back(make_entry(path, false));
  return entries;
}

// Each list as given (not sorted here), and the error expected for it, if any.
struct OrderCase {
  const char* what;
  std::vector<std::string> paths;
  std::optional<std::string> refusal;
};

// Order is by unsigned byte: 0xC3 is 195 and z is 122, so z comes first, whereas a signed char
// would make 0xC3 negative and reverse the two. Likewise "a b" precedes "a/b" because a space
// (0x20) is below a slash (0x2F). Equal neighbours are no error.
const OrderCase k_order_cases[] = {
    {"nothing", {}, std::nullopt},
    {"one entry", {"a"}, std::nullopt},
    {"byte order with a proper prefix first", {"-x", ".", "a", "a b", "a/b", "aa"}, std::nullopt},
    {"equal neighbours", {"d", "d", "e"}, std::nullopt},
    {"bytes compared unsigned", {"z", "\xC3\xA9"}, std::nullopt},
    {"two swapped", {"b", "a"}, "entries out of path order: \"b\" before \"a\""},
    {"a member before its directory",
     {".", "a/x", "a"},
     "entries out of path order: \"a/x\" before \"a\""},
    {"a high byte before a low one",
     {"\xC3\xA9", "z"},
     "entries out of path order: \"\xC3\xA9\" before \"z\""},
    {"only the last pair", {"a", "b", "c", "b"}, "entries out of path order: \"c\" before \"b\""},
};

TEST(PathOrderTest, TheIndexAndTheCheckRefuseExactlyTheListsOutOfOrder) {
  for (const OrderCase& c : k_order_cases) {
    SCOPED_TRACE(c.what);
    const EntryList entries(entries_of(c.paths));
    // Declared before the index, so it is destroyed after it.
    std::deque<std::string> owned;
    auto built = build_tree_index(entries, owned);
    const util::Status checked = check_path_order(entries);
    if (!c.refusal) {
      EXPECT_TRUE(built) << built.error().message();
      EXPECT_TRUE(checked) << checked.error().message();
      continue;
    }
    // ASSERT rather than EXPECT, since error() is only meaningful on a failed result.
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().message(), *c.refusal);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message(), *c.refusal);
  }
}

TEST(ScanResultTest, IsMadeOnlyFromSortedEntriesWithOrWithoutItsIndex) {
  for (const bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "indexed" : "not indexed");
    const ScanParts parts{.abs_paths = false, .content = true, .tree_index = indexed};
    // The order is enforced even when no index is asked for.
    auto refused =
        ScanResult::from_sorted("r", platform::from_text("/r"), entries_of({".", "b", "a"}), parts);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "entries out of path order: \"b\" before \"a\"");

    auto made = ScanResult::from_sorted("r", platform::from_text("/r"),
                                        entries_of({".", "a", "b/c"}), parts);
    ASSERT_TRUE(made) << made.error().message();
    EXPECT_EQ(made->root(), "r");
    EXPECT_EQ(made->canonical_root(), platform::from_text("/r"));
    ASSERT_EQ(made->entries().size(), 3u);
    EXPECT_EQ(made->entries()[2].rel_path, "b/c");
    EXPECT_FALSE(made->parts().abs_paths);
    EXPECT_TRUE(made->parts().content);
    EXPECT_EQ(made->parts().tree_index, indexed);
    EXPECT_EQ(made->tree().rel_path(), ".");
    // No entry names b itself, yet the index gives the root two children, for a and for b/c.
    // Without an index the root is still there, but empty.
    EXPECT_EQ(made->tree().children.size(), indexed ? 2u : 0u);
  }
}

TEST(ScanResultTest, TheTreeStillViewsTheEntriesAfterTheResultIsMoved) {
  // Paths longer than any inline string buffer and short ones alike.
  const std::string deep = std::string(40, 'd') + "/" + std::string(40, 'f');
  // A short string usually keeps its bytes inside the string object, so a view of "s" stays valid
  // only if the entry itself keeps its address. A long one keeps its bytes on the heap.
  ScanResult first = testing::result_of("r", entries_of({std::string(40, 'd'), deep, "s"}));
  ScanResult moved = std::move(first);
  ScanResult assigned;
  assigned = std::move(moved);
  const TreeNode& tree = assigned.tree();
  ASSERT_EQ(tree.children.size(), 2u);
  const TreeNode& file = tree.children[0].children.at(0);
  EXPECT_EQ(file.rel_path(), deep);
  // Must hold before the next line may index the entries with it.
  ASSERT_LT(file.entry_index, assigned.entries().size());
  EXPECT_EQ(assigned.entries()[file.entry_index].rel_path, deep);
  EXPECT_EQ(tree.children[1].rel_path(), "s");
}

}  // namespace
}  // namespace quorvel::scan
