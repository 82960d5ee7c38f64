#include "scan/tree_index.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <random>
#include <string>
#include <vector>

#include "scan/scan.hpp"
#include "support/scan_entries.hpp"
#include "util/parallel.hpp"
#include "util/tuning.hpp"

namespace quorvel::scan {
namespace {

using testing::make_entry;

// Flattens the index depth first into "rel_path:name:D|F:entry" lines.
void flatten(const TreeNode& node, std::vector<std::string>& out) {
  for (const TreeNode& child : node.children) {
    out.push_back(
        std::string(child.rel_path()) + ":" + std::string(child.name()) + ":" +
        (child.is_dir ? "D" : "F") + ":" +
        (child.entry_index == TreeNode::k_no_entry ? "-" : std::to_string(child.entry_index)));
    flatten(child, out);
  }
}

TEST(TreeIndexTest, BuildsNodesInNameOrderWithDirFlagsAndEntryLinks) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, bool>> entries;  // walk order; sorted before indexing
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"empty root", {{".", true}}, {}},
      {"sibling before member of a prefix-named dir",
       {{".", true}, {"a", true}, {"a/x", false}, {"a-b", false}},
       {"a:a:D:1", "a/x:x:F:3", "a-b:a-b:F:2"}},
      {"intermediate without an entry of its own is a dir without a link",
       {{"a-b", false}, {"a/x", false}},
       {"a:a:D:-", "a/x:x:F:1", "a-b:a-b:F:0"}},
      {"a file whose name adds a level makes its parent a dir",
       {{"a", false}, {"a/b", false}},
       {"a:a:D:0", "a/b:b:F:1"}},
      {"duplicate paths link the first entry",
       {{"d/f", false}, {"d/f", false}, {"d", true}},
       {"d:d:D:0", "d/f:f:F:1"}},
      {"empty pieces are dropped, the node is not linked to the odd path",
       {{"x//y", false}},
       {"x:x:D:-", "x/y:y:F:-"}},
      {"a node named \".\" below the root: its children's paths begin with \"./\"",
       {{".", true}, {"./x", false}, {"./d/y", false}},
       {".:.:D:-", "./d:d:D:-", "./d/y:y:F:1", "./x:x:F:2"}},
      {"x beside ./x: each node is linked to its own entry",
       {{"x", false}, {"./x", false}, {".", true}},
       {".:.:D:-", "./x:x:F:1", "x:x:F:2"}},
      {"a \"..\" piece is a name like any other", {{"../x", false}}, {"..:..:D:-", "../x:x:F:0"}},
      {"the link goes to the path spelled out, not to the first entry reaching the node",
       {{".//x", false}, {"./x", false}},
       {".:.:D:-", "./x:x:F:1"}},
      {"a leading separator: the node is not the entry's, but a namesake's",
       {{"/a", false}},
       {"a:a:F:-"}},
      {"a leading separator beside the plain name", {{"/a", false}, {"a", false}}, {"a:a:F:1"}},
      {"a trailing separator: the node is not the entry's", {{"a/", false}}, {"a:a:F:-"}},
      {"byte order, capitals first",
       {{"b", false}, {"B", false}, {"a", false}},
       {"B:B:F:0", "a:a:F:1", "b:b:F:2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Entry> entries;
    for (const auto& [path, is_dir] : c.entries) entries.push_back(make_entry(path, is_dir));
    sort_entries(entries);
    const EntryList list(std::move(entries));
    std::deque<std::string> owned;
    auto built = build_tree_index(list, owned);
    ASSERT_TRUE(built) << built.error().message();
    const TreeNode& root = *built;
    EXPECT_EQ(root.name(), ".");
    EXPECT_EQ(root.rel_path(), ".");
    EXPECT_TRUE(root.is_dir);
    std::vector<std::string> got;
    flatten(root, got);
    EXPECT_EQ(got, c.expected);
  }
}

// A long list of the kind a scan makes, sorted: names that sort around the separator
// ("a", "a-b", "a.b" beside "a/..."), directories that hold most of the tree two and three
// levels down, directories with no entry of their own, and paths that appear twice.
std::vector<Entry> long_sorted_list(std::size_t wanted) {
  // The fixed seed gives the same list on every run, so a failure can be repeated.
  std::mt19937 random(7);
  const std::vector<std::string> names = {"a", "a-b", "a.b", "b", "B", "c~", "ab", "a b"};
  std::vector<Entry> entries{make_entry(".", true)};
  std::vector<std::string> dirs{""};
  while (entries.size() < wanted) {
    // Two in three new objects go below "big/inner", so that it holds most of the tree.
    std::string parent = dirs[random() % dirs.size()];
    // An empty parent becomes "big/inner", and "a1" becomes "big/inner/a1". Generated names end in
    // a number, so neither "big" nor "big/inner" gets an entry of its own.
    if (random() % 3 != 0) parent = "big/inner" + (parent.empty() ? "" : "/" + parent);
    const std::string path = (parent.empty() ? "" : parent + "/") + names[random() % names.size()] +
                             std::to_string(random() % 40);
    const bool is_dir = random() % 4 == 0;
    // The directory is remembered before the draw below decides on its entry, so members may lie
    // under a directory that has none. The length limit keeps nesting shallow enough for flatten.
    if (is_dir && dirs.size() < 2000 && path.size() < 60) dirs.push_back(path);
    if (random() % 8 != 0) entries.push_back(make_entry(path, is_dir));    // else no entry
    // The repeat carries the opposite flag: the node must link to the first entry of a path yet
    // take its kind from the last, on one thread or many.
    if (random() % 50 == 0) entries.push_back(make_entry(path, !is_dir));  // twice
  }
  sort_entries(entries);
  return entries;
}

// Long directories of files alone, at the root (`under` empty) or below it, some paths
// twice, sorted.
std::vector<Entry> flat_sorted_list(std::size_t wanted, const std::string& under) {
  std::mt19937 random(3);
  std::vector<Entry> entries{make_entry(".", true)};
  // With this entry the root is no longer flat, so the long run of members is met one level down
  // instead.
  if (!under.empty()) entries.push_back(make_entry(under, true));
  const std::string prefix = under.empty() ? "" : under + "/";
  while (entries.size() < wanted) {
    const std::string path = prefix + "f" + std::to_string(random() % (wanted * 2));
    // Some entries are flagged as directories with nothing below them, so the flag has to come
    // from the entry and cannot be assumed.
    entries.push_back(make_entry(path, random() % 5 == 0));
    if (random() % 20 == 0) entries.push_back(make_entry(path, random() % 2 == 0));
  }
  sort_entries(entries);
  return entries;
}

TEST(TreeIndexTest, ALongListIndexedOnThreadsGivesTheOneThreadIndex) {
  for (std::vector<Entry> made :
       {long_sorted_list(60000), flat_sorted_list(40000, ""), flat_sorted_list(40000, "d")}) {
    const EntryList entries(std::move(made));
    std::deque<std::string> owned;
    auto one = build_tree_index(entries, owned);
    ASSERT_TRUE(one) << one.error().message();
    std::vector<std::string> expected;
    flatten(*one, expected);
    ASSERT_GT(expected.size(), 30000u);

    for (const std::size_t threads : {std::size_t{2}, std::size_t{3}, std::size_t{8}}) {
      SCOPED_TRACE(threads);
      util::ThreadPool pool(threads, std::size_t{1} << 20, false);
      auto many = build_tree_index(entries, owned, &pool);
      ASSERT_TRUE(many) << many.error().message();
      std::vector<std::string> got;
      flatten(*many, got);
      EXPECT_EQ(got, expected);
    }
  }

  std::vector<Entry> entries = long_sorted_list(60000);
  // A path no scan makes (an empty piece) among them: the same index as on one thread.
  entries.insert(entries.begin() + 30000, make_entry(entries[29999].rel_path + "//odd", false));
  sort_entries(entries);
  const EntryList odd(std::move(entries));
  std::deque<std::string> owned_one;
  std::deque<std::string> owned_many;
  util::ThreadPool pool(8, std::size_t{1} << 20, false);
  auto odd_one = build_tree_index(odd, owned_one);
  auto odd_many = build_tree_index(odd, owned_many, &pool);
  ASSERT_TRUE(odd_one && odd_many);
  std::vector<std::string> odd_expected;
  std::vector<std::string> odd_got;
  flatten(*odd_one, odd_expected);
  flatten(*odd_many, odd_got);
  EXPECT_EQ(odd_got, odd_expected);
  EXPECT_EQ(owned_many.size(), owned_one.size());
}

TEST(TreeIndexTest, ALongListOutOfOrderIsRefusedOnThreadsForItsFirstBadPair) {
  constexpr std::size_t k_size = 60000;
  for (const std::size_t threads : {std::size_t{2}, std::size_t{8}}) {
    SCOPED_TRACE(threads);
    const std::size_t boundary =
        util::Parts::of(k_size, threads, util::k_index_part_least).begin(1);
    // Out of order within a part, then across the first boundary between two parts: each
    // swap alone is refused, whichever side of the boundary its pair lies.
    for (const std::size_t at : {std::size_t{20000}, boundary - 1, boundary}) {
      SCOPED_TRACE(at);
      std::vector<Entry> made = long_sorted_list(k_size);
      ASSERT_EQ(made.size(), k_size);
      ASSERT_NE(made[at - 1].rel_path, made[at].rel_path);
      std::swap(made[at - 1], made[at]);
      const EntryList entries(std::move(made));
      std::deque<std::string> owned;
      auto one = build_tree_index(entries, owned);
      ASSERT_FALSE(one);
      util::ThreadPool pool(threads, std::size_t{1} << 20, false);
      auto many = build_tree_index(entries, owned, &pool);
      ASSERT_FALSE(many);
      EXPECT_EQ(many.error().message(), one.error().message());
      const util::Status checked = check_path_order(entries, &pool);
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().message(), one.error().message());
    }
  }
}

// Runs `body` on a thread with a deliberately small stack, so that anything recursing
// once per level of a deep chain overflows it.
template <class Body>
void run_on_small_stack(Body body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Over the 6000 levels of the chain below, 128 KiB leaves about 21 bytes a level, too little for
  // a call per level.
  pthread_attr_setstacksize(&attr, 128 * 1024);
  pthread_t thread;
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<Body*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &body), 0);
  // The thread uses `body` and the caller's locals by address, so it must end before this function
  // returns.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(TreeIndexTest, DeepChainBuildsAndTearsDownWithoutRecursing) {
  constexpr int k_depth = 6000;
  std::vector<Entry> entries;
  std::string path;
  for (int i = 0; i < k_depth; ++i) {
    path += (i == 0 ? "" : "/") + std::string("d");
    entries.push_back(make_entry(path, true));
  }
  const EntryList list(std::move(entries));
  // On one thread, and in parts that meet thousands of levels down.
  for (const std::size_t threads : {std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(threads);
    util::ThreadPool pool(threads, std::size_t{1} << 20, false);
    int depth = 0;
    std::string deepest;
    run_on_small_stack([&] {
      std::deque<std::string> owned;
      auto built = build_tree_index(list, owned, &pool);
      ASSERT_TRUE(built) << built.error().message();
      const TreeNode* node = &*built;
      while (!node->children.empty()) {
        node = &node->children.front();
        ++depth;
      }
      deepest = std::string(node->rel_path());
    });  // the chain is destroyed on the small stack too
    EXPECT_EQ(depth, k_depth);
    EXPECT_EQ(deepest, path);
  }
}

}  // namespace
}  // namespace quorvel::scan
