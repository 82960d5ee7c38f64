#include "scan/scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/scan_entries.hpp"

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

TEST(SortEntriesTest, GivesTheSameOrderOnAnyNumberOfThreads) {
  // Two lists of more than 150,000 entries, for several parts and merge rounds, odd counts
  // of parts included. In the first the paths come at random, with many equal ones whose
  // walk order must survive the merges; its cycles are long and cross every part. The
  // second comes as a walk gives it: directories in a shuffled order, each followed by its
  // members shuffled, so most cycles are short and stay within a directory, and sizes
  // from 1 to 200 put some of them across the parts' bounds.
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
    for (const std::size_t threads : {1u, 2u, 3u, 4u, 7u, 16u}) {
      SCOPED_TRACE(threads);
      std::vector<Entry> entries;
      for (std::size_t i = 0; i < walked->size(); ++i) {
        entries.push_back(make_entry((*walked)[i], false));
        entries.back().size_bytes = i;  // walk position
      }
      sort_entries(entries, threads);
      bool same = entries.size() == expected.size();
      for (std::size_t i = 0; same && i < entries.size(); ++i)
        same =
            entries[i].rel_path == expected[i].first && entries[i].size_bytes == expected[i].second;
      EXPECT_TRUE(same);
    }
  }
}

}  // namespace
}  // namespace quorvel::scan
