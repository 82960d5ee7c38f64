/*
 * Checks in what order and how early warnings are written, using trees built in memory and a
 * single thread. Each test fills the whole tree first, then starts the cursor at the root and
 * reports the directories as listed in an order of its choosing, collecting the text written. One
 * test follows a small tree step by step; the other compares random trees with a plain recursive
 * traversal.
 */
#include "scan/warnings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace quorvel::scan {
namespace {

class Tree {
 public:
  Tree() { nodes_.emplace_back(nullptr, 0, 0, false, platform::NativeString()); }
  DirNode& root() { return nodes_.front(); }
  // Positions must be added in rising order within a directory, since the sequencer compares only
  // the next subdirectory with the next warning and does not sort.
  DirNode& add(DirNode& parent, std::uint32_t position) {
    DirNode& child =
        nodes_.emplace_back(&parent, position, parent.depth + 1, false, platform::NativeString());
    parent.subdirs.push_back(&child);
    return child;
  }
  static void warn(DirNode& node, std::uint32_t position, std::string text) {
    node.warnings.push_back({position, std::move(text)});
  }

 private:
  // A deque, because nodes point to one another and appending to it leaves their addresses
  // unchanged.
  std::deque<DirNode> nodes_;
};

TEST(WarningSequencerTest, WritesEachWarningAsSoonAsEveryOneBeforeItIsKnown) {
  // root: warning at 0, a (2), warning at 3, b (5), warning at 6; a: warning at 1;
  // b: c (1); c: warning at 0. In walk order: r0, a1, r3, c0, r6.
  Tree tree;
  DirNode& root = tree.root();
  Tree::warn(root, 0, "r0");
  DirNode& a = tree.add(root, 2);
  Tree::warn(a, 1, "a1");
  Tree::warn(root, 3, "r3");
  DirNode& b = tree.add(root, 5);
  DirNode& c = tree.add(b, 1);
  Tree::warn(c, 0, "c0");
  Tree::warn(root, 6, "r6");
  std::vector<std::string> written;
  WarningSequencer sequencer([&](std::string_view text) { written.emplace_back(text); });
  sequencer.start(root);
  // The cursor still waits at the root, so this only marks b as listed.
  sequencer.listed(b);
  EXPECT_TRUE(written.empty());  // nothing is known before the root is listed
  sequencer.listed(root);
  EXPECT_EQ(written, (std::vector<std::string>{"r0"}));  // "a" comes next, and is not listed
  sequencer.listed(c);
  EXPECT_EQ(written, (std::vector<std::string>{"r0"}));
  // The cursor was waiting at a, so this one call carries it to the end: b and c are already
  // marked.
  sequencer.listed(a);
  EXPECT_EQ(written, (std::vector<std::string>{"r0", "a1", "r3", "c0", "r6"}));
  EXPECT_TRUE(sequencer.done());
}

TEST(WarningSequencerTest, AnyOrderOfListingGivesTheWalkOrder) {
  std::mt19937 random(5);
  for (int round = 0; round < 20; ++round) {
    Tree tree;
    // A random tree of 300 directories, each with warnings between its subdirectories.
    std::vector<DirNode*> made{&tree.root()};
    // Runs parallel to made: the next free position in each directory. A root that gets a warning
    // and then a child uses 1 and 2, leaving 3.
    std::vector<std::uint32_t> next_position{1};
    for (int i = 0; i < 300; ++i) {
      const std::size_t parent = random() % made.size();
      DirNode& node = *made[parent];
      if (random() % 2 == 0) Tree::warn(node, next_position[parent]++, "w" + std::to_string(i));
      made.push_back(&tree.add(node, next_position[parent]++));
      next_position.push_back(1);
    }
    // The position is one past those used, so this warning follows everything else in its
    // directory.
    for (std::size_t n = 0; n < made.size(); ++n)
      if (random() % 3 == 0) Tree::warn(*made[n], next_position[n], "end" + std::to_string(n));
    // The walk order, by a plain pre-order traversal.
    std::vector<std::string> expected;
    const auto visit = [&](auto& self, const DirNode& node) -> void {
      std::size_t s = 0;
      for (const PlacedWarning& w : node.warnings) {
        while (s < node.subdirs.size() && node.subdirs[s]->position < w.position)
          self(self, *node.subdirs[s++]);
        expected.push_back(w.text);
      }
      while (s < node.subdirs.size()) self(self, *node.subdirs[s++]);
    };
    // Has to come before the sequencer runs, which empties each directory's lists as it leaves it.
    visit(visit, tree.root());
    std::vector<std::string> written;
    WarningSequencer sequencer([&](std::string_view text) { written.emplace_back(text); });
    sequencer.start(tree.root());
    std::shuffle(made.begin(), made.end(), random);
    // The root is among them, and each is reported once; one left out would hold the cursor there.
    for (DirNode* node : made) sequencer.listed(*node);
    EXPECT_EQ(written, expected);
    EXPECT_TRUE(sequencer.done());
  }
}

}  // namespace
}  // namespace quorvel::scan
