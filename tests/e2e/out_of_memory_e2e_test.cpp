#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/run_quorvel.hpp"
#include "support/temp_tree.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_TEST_UNDER_ASAN 1
#endif
#endif

namespace quorvel::testing {
namespace {

// Run under a limit on the address space, in KiB, as `ulimit -v` sets it.
std::vector<std::string> address_space_limit(int kib) {
  return {"/bin/sh", "-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$@\""};
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

TEST(OutOfMemoryE2E, AFailedAllocationEndsTheRunWithAnErrorAndWritesNothing) {
#if defined(QUORVEL_TEST_UNDER_ASAN)
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit allows";
#endif
  // Four files of 8 MB kept whole: each file's buffer fits under the limit, and so do most
  // of the contents, but the report that holds them all a second time does not.
  const TempTree tree;
  for (int i = 0; i < 4; ++i)
    tree.file("f" + std::to_string(i) + ".txt", std::string(8 << 20, 'a'));
  const std::vector<std::string> limited = address_space_limit(40000);
  const RunResult probe = run_quorvel({"--version"}, {.prefix = limited});
  if (probe.exit_code != 0) GTEST_SKIP() << "this build cannot start in a limited address space";

  const std::string out_file = tree.path("report.txt");
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"standard output", {tree.root(), "--full", "--max-bytes", "0"}},
      {"--out", {tree.root(), "--full", "--max-bytes", "0", "--out", out_file}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult run = run_quorvel(c.args, {.prefix = limited});
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "Error: out of memory\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(exists(out_file));
  }
  // Without the limit the same run succeeds: it was the memory that failed.
  const RunResult free_run = run_quorvel({tree.root(), "--full", "--max-bytes", "0"});
  EXPECT_EQ(free_run.exit_code, 0) << free_run.err;
  EXPECT_GT(free_run.out.size(), std::size_t{32} << 20);
}

}  // namespace
}  // namespace quorvel::testing
