// The same tree gives the same bytes: scanned twice, or made again in another order so
// that the system lists its directories differently.

#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/run_quorvel.hpp"
#include "support/temp_tree.hpp"
#include "support/test_db.hpp"

namespace quorvel::testing {
namespace {

// Builds real directory trees from a list of items, runs the program on them and compares what
// comes out. The order of the list is the order of creation, so reversing or shuffling the vector
// is what varies between trees that should otherwise be equal. Reports are collected per command
// line and compared position by position; the export test compares database rows instead.
struct Item {
  enum class Kind { file, dir, link, fifo } kind;
  std::string path;
  std::string data;  // content, or the link's target
};

// Gives 93 items: 15 written out, then 13 for each of six modules. Parents such as t/src have no
// item of their own, and a reordered list may start deep inside one, so the TempTree calls must
// make missing parents.
std::vector<Item> sample_items() {
  // The explicit length of 16 for the blob keeps its embedded zero bytes; taken as a plain C
  // string it would end after 8.
  std::vector<Item> items = {
      {Item::Kind::dir, "t/empty", ""},
      {Item::Kind::file, "t/README.md", "# Title\n\nSome words.\n"},
      {Item::Kind::file, "t/crlf.txt", "one\r\ntwo\r\nthree"},
      {Item::Kind::file, "t/latin1.txt", "caf\xE9\n"},
      {Item::Kind::file, "t/blob.bin", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)},
      {Item::Kind::file, "t/\xC3\xA9t\xC3\xA9.txt", "\xC3\xA9\n"},
      {Item::Kind::file, "t/a b", "space"},
      {Item::Kind::file, "t/a-b", "dash"},
      {Item::Kind::file, "t/a.txt", "dot"},
      {Item::Kind::file, "t/B", "upper"},
      {Item::Kind::file, "t/.hidden/inside.txt", "hidden"},
      {Item::Kind::file, "t/.env", "SECRET=1"},
      {Item::Kind::link, "t/link_to_src", "src"},
      {Item::Kind::link, "t/dangling", "nowhere"},
      {Item::Kind::fifo, "t/pipe", ""},
  };
  for (int d = 0; d < 6; ++d) {
    for (int f = 0; f < 12; ++f) {
      std::string body;
      for (int l = 0; l <= (d * 12 + f) % 7; ++l) body += "line " + std::to_string(l) + "\n";
      items.push_back({Item::Kind::file,
                       "t/src/mod" + std::to_string(d) + "/file" + std::to_string(f) + ".c", body});
    }
    items.push_back({Item::Kind::dir, "t/src/mod" + std::to_string(d) + "/deeper/still", ""});
  }
  return items;
}

void build(const TempTree& tree, const std::vector<Item>& items) {
  for (const Item& item : items) {
    switch (item.kind) {
      case Item::Kind::file:
        tree.file(item.path, item.data);
        break;
      case Item::Kind::dir:
        tree.dir(item.path);
        break;
      case Item::Kind::link:
        tree.symlink(item.path, item.data);
        break;
      case Item::Kind::fifo:
        tree.fifo(item.path);
        break;
    }
  }
}

// Positions matter: expect_same labels a mismatch by index, and the first test reads entry 3 as
// the --full report.
const std::vector<std::vector<std::string>> k_command_lines = {
    {"t"},
    {"t", "--all"},
    {"t", "--depth", "1"},
    {"t", "--full"},
    {"t", "--head", "2", "--tail", "1", "--all"},
    {"t", "--format", "csv"},
    {"t", "--format", "csv", "--all", "--max-bytes", "5"},
};

std::vector<std::string> outputs_for(const TempTree& tree) {
  std::vector<std::string> outputs;
  for (const auto& args : k_command_lines) {
    // Running inside the tree's root lets the arguments name plain "t", so the differing temporary
    // roots stay out of the command line.
    const RunResult run = run_quorvel(args, {.cwd = tree.root(), .prefix = guarded()});
    // A failed run is recorded without leaving the loop, so its output is still stored and later
    // outputs keep their index.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    outputs.push_back(run.out);
  }
  return outputs;
}

void expect_same(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // Stops here on unequal lengths, before the loop would index past the shorter vector.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(::testing::PrintToString(k_command_lines[i]));
    EXPECT_TRUE(a[i] == b[i]) << "outputs differ:\n" << a[i] << "\n---\n" << b[i];
  }
}

TEST(DeterminismE2E, SameTreeScannedTwiceGivesTheSameBytes) {
  const TempTree tree;
  build(tree, sample_items());
  const std::vector<std::string> first = outputs_for(tree);
  const std::vector<std::string> second = outputs_for(tree);
  expect_same(first, second);
  // The outputs are not trivially alike: the text report shows file content.
  EXPECT_THAT(first[3], ::testing::HasSubstr("Some words."));
}

// Returns the names in raw readdir order, "." and ".." included. Sorting them would defeat the
// purpose; a directory that cannot be opened gives an empty list.
std::vector<std::string> listing_order(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
  return names;
}

TEST(DeterminismE2E, SameTreeMadeInAnotherOrderGivesTheSameBytes) {
  const std::vector<Item> items = sample_items();
  // In memory, where the listing order follows the order of creation.
  const TempTree forward(TempTree::Place::memory);
  build(forward, items);
  std::vector<Item> reversed(items.rbegin(), items.rend());
  const TempTree backward(TempTree::Place::memory);
  build(backward, reversed);
  std::vector<Item> shuffled = items;
  // The fixed seed repeats the same shuffle on every run with a given standard library, so a
  // failure can be reproduced.
  std::mt19937 random(20261220);
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  const TempTree mixed(TempTree::Place::memory);
  build(mixed, shuffled);

  // Looks at the top level of the forward and reversed trees; the shuffled one takes no part.
  const bool listed_differently =
      listing_order(forward.path("t")) != listing_order(backward.path("t"));
  RecordProperty("listed_differently", listed_differently ? "yes" : "no");

  const std::vector<std::string> expected = outputs_for(forward);
  {
    SCOPED_TRACE("reversed");
    expect_same(expected, outputs_for(backward));
  }
  {
    SCOPED_TRACE("shuffled");
    expect_same(expected, outputs_for(mixed));
  }
  // Comes after the comparisons, so they still run and can fail even when the listing orders turn
  // out equal.
  if (!listed_differently) GTEST_SKIP() << "this file system lists both trees alike";
}

// The rows of an export, without what must differ between two runs (ids, times and the
// absolute paths of two different roots).
std::vector<std::string> exported_rows(const std::string& db_path) {
  // The id is not selected but sets the row order, so a different order of entries fails too.
  // quote() keeps a NULL distinct from an empty string.
  return TestDb(db_path).rows(
      "SELECT rel_path, kind, size_bytes, line_count, max_line_len, total_chars, is_binary, "
      "truncated, quote(error), quote(content) FROM entries ORDER BY id");
}

TEST(DeterminismE2E, SameTreeMadeInAnotherOrderExportsTheSameRows) {
  const std::vector<Item> items = sample_items();
  // In memory, where the listing order follows the order of creation.
  const TempTree forward(TempTree::Place::memory);
  build(forward, items);
  const TempTree backward(TempTree::Place::memory);
  build(backward, std::vector<Item>(items.rbegin(), items.rend()));
  std::vector<std::vector<std::string>> rows;
  for (const TempTree* tree : {&forward, &backward}) {
    // The relative database path lands in the tree's root beside "t", giving each tree its own
    // file outside the scanned directory.
    const RunResult run = run_quorvel({"t", "--format", "sqlite", "--db", "runs.db", "--all"},
                                      {.cwd = tree->root(), .prefix = guarded()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    rows.push_back(exported_rows(tree->path("runs.db")));
  }
  EXPECT_EQ(rows[0], rows[1]);
  // Two empty exports would also be equal; finding the last generated file shows that the scan
  // reached the modules.
  EXPECT_THAT(rows[0], ::testing::Contains(::testing::StartsWith("src/mod5/file11.c|file|")));
}

}  // namespace
}  // namespace quorvel::testing
