/*
 * Scores how alike two words are and picks the closest candidate. jaro_similarity pairs equal
 * scalar values within a limited reach, then counts the pairs that are out of order; most_similar
 * keeps the best score above the threshold.
 */
#include "main/jaro.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "util/utf8.hpp"

namespace quorvel::cli {
namespace {

constexpr double k_similar_above = 0.7;

}  // namespace

double jaro_similarity(std::string_view a_text, std::string_view b_text) {
  const std::u32string a = util::decode_scalars(a_text);
  const std::u32string b = util::decode_scalars(b_text);
  if (a.empty() && b.empty()) return 1.0;
  if (a.empty() || b.empty()) return 0.0;

  // Two equal values count as a match only when they stand close enough together.
  const std::size_t longer = std::max(a.size(), b.size());
  // A longer length of 8 gives 3. For length 1 the subtraction would wrap, so the reach is 0.
  const std::size_t reach = longer / 2 == 0 ? 0 : longer / 2 - 1;
  std::vector<bool> a_matched(a.size(), false);
  std::vector<bool> b_matched(b.size(), false);
  std::size_t matches = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::size_t from = i > reach ? i - reach : 0;
    const std::size_t to = std::min(b.size(), i + reach + 1);
    for (std::size_t j = from; j < to; ++j) {
      // A value of b is used at most once, so a repeated letter needs its own partner.
      if (!b_matched[j] && a[i] == b[j]) {
        a_matched[i] = true;
        b_matched[j] = true;
        ++matches;
        break;
      }
    }
  }
  if (matches == 0) return 0.0;

  // Matched values taken in order on both sides; each pair that differs is half a
  // transposition.
  std::size_t half_transpositions = 0;
  // Both sides have the same number of marks, so j finds one for each matched i and stays in
  // range.
  std::size_t j = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a_matched[i]) continue;
    while (!b_matched[j]) ++j;
    if (a[i] != b[j]) ++half_transpositions;
    ++j;
  }
  const auto m = static_cast<double>(matches);
  // MARTHA and MARHTA match in all 6 letters with 2 pairs differing, so t is 1 and the score (1 +
  // 1 + 5/6) / 3 = 0.944.
  const auto t = static_cast<double>(half_transpositions / 2);
  return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) + (m - t) / m) /
         3.0;
}

std::string_view most_similar(std::string_view word, std::span<const std::string_view> candidates) {
  std::string_view best;
  // Starting at the threshold lets one strict comparison enforce the minimum and keep the first of
  // equals.
  double best_score = k_similar_above;
  for (const std::string_view candidate : candidates) {
    const double score = jaro_similarity(word, candidate);
    if (score > best_score) {
      best = candidate;
      best_score = score;
    }
  }
  return best;
}

}  // namespace quorvel::cli
