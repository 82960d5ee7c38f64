/*
 * Replays the "content" inputs through check_content; a result of zero fails the test.
 */
#include <gtest/gtest.h>

#include "fuzz/check_content.hpp"
#include "fuzz/replay.hpp"

namespace quorvel::fuzz {
namespace {

TEST(ContentFuzzRegressionTest, KeptInputsKeepEveryProperty) {
  EXPECT_GT(replay_inputs("content", check_content), 0u);
}

}  // namespace
}  // namespace quorvel::fuzz
