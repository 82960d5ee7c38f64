#include "scan/pages_ahead.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quorvel::scan {
namespace {

std::uint64_t word(std::uint64_t i) {
  return i * 2654435761u + 1;
}

// Writes words [from, to) into `into`, telling `pages` after each.
void write(PagesAhead& pages, std::vector<std::uint64_t>& into, std::uint64_t from,
           std::uint64_t to) {
  for (std::uint64_t i = from; i < to; ++i) {
    into.push_back(word(i));
    pages.wrote(into.data(), into.capacity() * sizeof(std::uint64_t),
                into.size() * sizeof(std::uint64_t));
  }
}

// The pages ahead are made present while an array is being written, and ahead of a new
// array once it has moved: not one byte the writer wrote may change, which under
// ThreadSanitizer also shows that the other thread never touches the arrays.
TEST(PagesAheadTest, NeverChangesWhatTheWriterWrites) {
  constexpr std::uint64_t k_words = 3 * PagesAhead::k_ahead / sizeof(std::uint64_t);
  PagesAhead pages;
  std::vector<std::uint64_t> first;
  first.reserve(k_words);
  write(pages, first, 0, k_words / 2);
  std::vector<std::uint64_t> moved;
  moved.reserve(k_words);
  moved = first;
  write(pages, moved, k_words / 2, k_words);
  write(pages, first, k_words / 2, k_words);
  std::size_t wrong = 0;
  for (std::uint64_t i = 0; i < k_words; ++i)
    wrong += (first[i] == word(i) ? 0u : 1u) + (moved[i] == word(i) ? 0u : 1u);
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace quorvel::scan
