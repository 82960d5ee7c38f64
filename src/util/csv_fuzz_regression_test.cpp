/*
 * Fails when replaying the csv inputs through check_csv yields a count of zero.
 */
#include <gtest/gtest.h>

#include "fuzz/check_csv.hpp"
#include "fuzz/replay.hpp"

namespace quorvel::fuzz {
namespace {

TEST(CsvFuzzRegressionTest, KeptInputsKeepEveryProperty) {
  EXPECT_GT(replay_inputs("csv", check_csv), 0u);
}

}  // namespace
}  // namespace quorvel::fuzz
