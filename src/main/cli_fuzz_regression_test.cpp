/*
 * Replays the "cli" inputs through check_cli and fails if replay_inputs returns zero.
 */
#include <gtest/gtest.h>

#include "fuzz/check_cli.hpp"
#include "fuzz/replay.hpp"

namespace quorvel::fuzz {
namespace {

TEST(CliFuzzRegressionTest, KeptInputsKeepEveryProperty) {
  EXPECT_GT(replay_inputs("cli", check_cli), 0u);
}

}  // namespace
}  // namespace quorvel::fuzz
