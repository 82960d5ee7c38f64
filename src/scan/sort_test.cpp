#include "scan/sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/scan_entries.hpp"
#include "util/parallel.hpp"

namespace quorvel::scan {
namespace {

using testing::make_entry;

TEST(SortEntriesTest, OrdersByUnsignedBytesAndKeepsWalkOrderAmongEquals) {
  std::vector<Entry> entries;
  for (const char* p : {"aa", "a/b", "a.txt", "a-b", "a b", "a", "B", "\xC3\xA9", "-x", ".", "!x"})
    entries.push_back(make_entry(p, false));
  entries.push_back(make_entry("a", true));  // equal to an earlier path: stays after it
  sort_entries(entries);
  std::vector<std::string> got;
  for (const Entry& e : entries) got.push_back(e.rel_path + (e.is_dir ? "/D" : ""));
  EXPECT_EQ(got, (std::vector<std::string>{"!x", "-x", ".", "B", "a", "a/D", "a b", "a-b", "a.txt",
                                           "a/b", "aa", "\xC3\xA9"}));
}

TEST(SortEntriesTest, AgreesWithAStableSortOfThePathsPastTheirFirstSixteenBytes) {
  // Paths that tie on their first 16 bytes, are prefixes of each other, or differ by a
  // byte above 0x7F, each more than once so the walk order among equals shows.
  std::mt19937 rng(5);
  const std::vector<std::string> stems = {"abcdefghijklmnop",
                                          "abcdefghijklmnopq",
                                          "abcdefghijklmnop/x",
                                          "abcdefghijklmnop-",
                                          "abcdefghijklmnop\xC3\xA9",
                                          "abcdefgh",
                                          "abcdefghijklmno",
                                          "b",
                                          "",
                                          "abcdefghijklmnop/x/y"};
  std::vector<Entry> entries;
  for (int i = 0; i < 200; ++i) {
    Entry e = make_entry(stems[rng() % stems.size()], false);
    e.size_bytes = static_cast<std::uint64_t>(i);  // walk position
    entries.push_back(std::move(e));
  }
  std::vector<std::pair<std::string, std::uint64_t>> expected;
  for (const Entry& e : entries) expected.emplace_back(e.rel_path, e.size_bytes);
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  sort_entries(entries);
  std::vector<std::pair<std::string, std::uint64_t>> got;
  for (const Entry& e : entries) got.emplace_back(e.rel_path, e.size_bytes);
  EXPECT_EQ(got, expected);
}

TEST(SortWalkedTest, GivesTheOneThreadOrderOnAnyNumberOfThreads) {
  // Two lists of more than 150,000 entries, for several parts and merge rounds, odd counts
  // of parts included, spread over blocks as a walk's threads leave them. In the first the
  // paths come at random, with many equal ones whose walk order must survive the merges.
  // The second comes as a walk gives it: directories in a shuffled order, each followed by
  // its members shuffled. Equal paths are told apart by their places alone.
  std::mt19937 rng(11);
  std::vector<std::string> at_random;
  for (std::size_t i = 0; i < 150001; ++i) {
    std::string path = "d" + std::to_string(rng() % 50);
    if (rng() % 3 != 0) path += "/f" + std::to_string(rng() % 2000);
    at_random.push_back(std::move(path));
  }
  std::vector<std::string> as_walked;
  std::vector<std::size_t> dirs(1500);
  std::iota(dirs.begin(), dirs.end(), 0);
  std::shuffle(dirs.begin(), dirs.end(), rng);
  for (const std::size_t dir : dirs) {
    const std::string name = "dir" + std::to_string(dir);
    as_walked.push_back(name);
    const std::size_t first = as_walked.size();
    for (std::size_t member = rng() % 200 + 1; member-- > 0;)
      as_walked.push_back(name + "/m" + std::to_string(member));
    std::shuffle(as_walked.begin() + static_cast<std::ptrdiff_t>(first), as_walked.end(), rng);
  }
  for (const std::vector<std::string>* walked : {&at_random, &as_walked}) {
    std::vector<std::pair<std::string, std::uint64_t>> expected;
    for (std::size_t i = 0; i < walked->size(); ++i) expected.emplace_back((*walked)[i], i);
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const std::size_t threads : {1u, 2u, 3u, 7u, 16u}) {
      SCOPED_TRACE(threads);
      Walked made;
      // Every entry listed in the root, its walk position its place there, each put in
      // one of seven blocks at random.
      made.dirs.emplace_back().emplace_back(nullptr, 0, 0, false, platform::NativeString());
      const DirNode* root = &made.dirs.back().back();
      made.entries.resize(7);
      made.places.resize(7);
      for (std::size_t i = 0; i < walked->size(); ++i) {
        const std::size_t block = rng() % 7;
        made.entries[block].push_back(make_entry((*walked)[i], false));
        made.entries[block].back().size_bytes = i;
        made.places[block].push_back(Place{root, static_cast<std::uint32_t>(i + 1)});
      }
      util::ThreadPool pool(threads, std::size_t{1} << 20, false);
      const EntryList sorted = sort_walked(std::move(made), pool);
      bool same = sorted.size() == expected.size();
      for (std::size_t i = 0; same && i < sorted.size(); ++i)
        same =
            sorted[i].rel_path == expected[i].first && sorted[i].size_bytes == expected[i].second;
      EXPECT_TRUE(same);
    }
  }
}

}  // namespace
}  // namespace quorvel::scan
