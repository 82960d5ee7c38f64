#include "scan/tree_index.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "scan/scan.hpp"
#include "support/scan_entries.hpp"

namespace quorvel::scan {
namespace {

using testing::make_entry;

// Flattens the index depth first into "rel_path:name:D|F:entry" lines.
void flatten(const TreeNode& node, std::vector<std::string>& out) {
  for (const TreeNode& child : node.children) {
    out.push_back(
        std::string(child.rel_path) + ":" + std::string(child.name) + ":" +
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
    std::deque<std::string> owned;
    auto built = build_tree_index(entries, owned);
    ASSERT_TRUE(built) << built.error().message();
    const TreeNode& root = *built;
    EXPECT_EQ(root.name, ".");
    EXPECT_EQ(root.rel_path, ".");
    EXPECT_TRUE(root.is_dir);
    std::vector<std::string> got;
    flatten(root, got);
    EXPECT_EQ(got, c.expected);
  }
}

// Runs `body` on a thread with a deliberately small stack, so that anything recursing
// once per level of a deep chain overflows it.
template <class Body>
void run_on_small_stack(Body body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 128 * 1024);
  pthread_t thread;
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<Body*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &body), 0);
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
  int depth = 0;
  std::string deepest;
  run_on_small_stack([&] {
    std::deque<std::string> owned;
    auto built = build_tree_index(entries, owned);
    ASSERT_TRUE(built) << built.error().message();
    const TreeNode* node = &*built;
    while (!node->children.empty()) {
      node = &node->children.front();
      ++depth;
    }
    deepest = std::string(node->rel_path);
  });  // the chain is destroyed on the small stack too
  EXPECT_EQ(depth, k_depth);
  EXPECT_EQ(deepest, path);
}

}  // namespace
}  // namespace quorvel::scan
