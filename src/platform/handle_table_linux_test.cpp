#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <future>
#include <string>
#include <thread>

#include "platform/fs.hpp"
#include "platform/handle_table.hpp"
#include "support/files.hpp"
#include "support/temp_tree.hpp"

namespace quorvel::platform {
namespace {

// Descriptors open in the process's table, the listing's own included, counted from a
// thread that uses it: a count to compare with another.
std::size_t process_descriptors() {
  return testing::names_in("/proc/self/fd").size();
}

bool is_open_here(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

// A thread that moves no longer sees the process's handles, yet reads a file through its
// copy of a directory handle; what it opens and closes stays in its own table, and the
// process's handles are left as they were.
TEST(HandleTablesLinuxTest, AThreadThatMovedOpensInCopiesAndLeavesTheProcessTableAlone) {
  const testing::TempTree tree{{"d/a.txt", "hello\n"}};
  const HandleTables tables;
  auto dir = open_directory(NativeString(tree.path("d")));
  ASSERT_TRUE(dir);
  const int dir_fd = static_cast<int>(dir->raw());
  const std::size_t before = process_descriptors();

  bool moved = false;
  bool dir_seen_after_move = true;
  bool stderr_kept = false;
  std::string read;
  std::promise<void> holding;  // the thread holds its copy and its file open
  std::promise<void> counted;
  std::thread thread([&] {
    moved = tables.move_this_thread();
    const auto hold = [&] {
      holding.set_value();
      counted.get_future().wait();
    };
    if (!moved) return hold();
    dir_seen_after_move = is_open_here(dir_fd);
    stderr_kept = is_open_here(2);
    auto copy = tables.copy(*dir);
    if (!copy) return hold();
    auto file = open_file_at(*copy, "a.txt");
    if (!file) return hold();
    char buffer[16] = {};
    if (auto got = read_some(*file, buffer, sizeof buffer)) read.assign(buffer, *got);
    hold();
  });
  holding.get_future().wait();
  const std::size_t during = process_descriptors();
  counted.set_value();
  thread.join();
  if (!moved) GTEST_SKIP() << "this system keeps every thread to the process's handle table";

  EXPECT_FALSE(dir_seen_after_move);
  EXPECT_TRUE(stderr_kept);
  EXPECT_EQ(read, "hello\n");
  EXPECT_EQ(during, before) << "the thread's copy or file went into the process's table";
  EXPECT_EQ(process_descriptors(), before);
  EXPECT_TRUE(is_open_here(dir_fd)) << "closing the copy closed the original";
}

}  // namespace
}  // namespace quorvel::platform
