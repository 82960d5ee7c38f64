/*
 * Runs check_tree on the "tree" inputs through replay_inputs; a result of zero fails.
 */
#include <gtest/gtest.h>

#include "fuzz/check_tree.hpp"
#include "fuzz/replay.hpp"

namespace quorvel::fuzz {
namespace {

TEST(TreeFuzzRegressionTest, KeptInputsKeepEveryProperty) {
  EXPECT_GT(replay_inputs("tree", check_tree), 0u);
}

}  // namespace
}  // namespace quorvel::fuzz
