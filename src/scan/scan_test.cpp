#include "scan/scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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
  // Enough entries for several parts and merge rounds and for cycles moved in pieces, odd
  // counts of parts included, and many equal paths, whose walk order must survive the
  // merges.
  std::mt19937 rng(11);
  std::vector<Entry> walked;
  for (std::size_t i = 0; i < 150001; ++i) {
    std::string path = "d" + std::to_string(rng() % 50);
    if (rng() % 3 != 0) path += "/f" + std::to_string(rng() % 2000);
    Entry e = make_entry(path, false);
    e.size_bytes = i;
    walked.push_back(std::move(e));
  }
  std::vector<std::pair<std::string, std::uint64_t>> expected;
  for (const Entry& e : walked) expected.emplace_back(e.rel_path, e.size_bytes);
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const std::size_t threads : {1u, 2u, 3u, 4u, 7u, 16u}) {
    SCOPED_TRACE(threads);
    std::vector<Entry> entries;
    for (const Entry& e : walked) entries.push_back(make_entry(e.rel_path, false));
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].size_bytes = walked[i].size_bytes;
    sort_entries(entries, threads);
    bool same = entries.size() == expected.size();
    for (std::size_t i = 0; same && i < entries.size(); ++i)
      same =
          entries[i].rel_path == expected[i].first && entries[i].size_bytes == expected[i].second;
    EXPECT_TRUE(same);
  }
}

}  // namespace
}  // namespace quorvel::scan
