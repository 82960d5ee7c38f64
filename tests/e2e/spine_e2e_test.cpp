#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/run_quorvel.hpp"
#include "support/temp_tree.hpp"

namespace quorvel::testing {
namespace {

using ::testing::HasSubstr;

TEST(TreeReportE2E, DrawsTheDocumentedExample) {
  const TempTree tree;
  tree.dir("proj/docs").file("proj/README.md", "").file("proj/src/main.c", "").file("proj/src/lib/util.h", "");
  const RunResult run = run_quorvel({"proj"}, {.cwd = tree.root()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "TREE\nproj\n.\n"
            "\u251C\u2500\u2500 README.md (lines=0 chars=0)\n"
            "\u251C\u2500\u2500 docs\n"
            "\u2514\u2500\u2500 src\n"
            "    \u251C\u2500\u2500 lib\n"
            "    \u2502   \u2514\u2500\u2500 util.h (lines=0 chars=0)\n"
            "    \u2514\u2500\u2500 main.c (lines=0 chars=0)\n");
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace quorvel::testing
