#include "main/jaro.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace quorvel::cli {
namespace {

TEST(JaroSimilarityTest, MatchesKnownPairs) {
  struct Case {
    std::string_view a, b;
    double similarity;
  };
  const Case cases[] = {
      {"MARTHA", "MARHTA", 0.944444},
      {"DIXON", "DICKSONX", 0.766667},
      {"JELLYFISH", "SMELLYFISH", 0.896296},
      {"DWAYNE", "DUANE", 0.822222},
      {"", "", 1.0},
      {"", "a", 0.0},
      {"a", "", 0.0},
      {"a", "a", 1.0},
      {"abc", "xyz", 0.0},
      {"ab", "ba", 0.0},  // too far apart to match for two-letter words
      {"max_bytes", "max-bytes", 0.925926},
      {"txt", "text", 0.916667},
      {"TREE", "tree", 0.0},
      // Compared by scalar values, not bytes: "é" is one value of two bytes.
      {"caf\xC3\xA9", "cafe", 0.833333},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
    EXPECT_NEAR(jaro_similarity(c.a, c.b), c.similarity, 1e-6);
    EXPECT_NEAR(jaro_similarity(c.b, c.a), c.similarity, 1e-6);
  }
}

TEST(MostSimilarTest, NamesTheBestCandidateAboveTheThreshold) {
  constexpr std::array<std::string_view, 4> formats{"tree", "text", "csv", "sqlite"};
  EXPECT_EQ(most_similar("txt", formats), "text");
  EXPECT_EQ(most_similar("tre", formats), "tree");
  EXPECT_EQ(most_similar("sqlit", formats), "sqlite");
  EXPECT_EQ(most_similar("TREE", formats), "");
  EXPECT_EQ(most_similar("", formats), "");
  constexpr std::array<std::string_view, 1> long_name{"abcdefghij"};
  // Two of ten letters in place: (2/2 + 2/10 + 1) / 3 = 0.733, above the threshold.
  EXPECT_EQ(most_similar("ab", long_name), "abcdefghij");
  // One letter of two in place: (1/2 + 1/10 + 1) / 3 = 0.533, below it.
  EXPECT_EQ(most_similar("aq", long_name), "");
}

TEST(MostSimilarTest, PrefersTheFirstOfEquallySimilarCandidates) {
  constexpr std::array<std::string_view, 2> candidates{"abcx", "abcy"};
  EXPECT_EQ(most_similar("abc", candidates), "abcx");
}

}  // namespace
}  // namespace quorvel::cli
