#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/interrupt.hpp"

namespace quorvel::platform {
namespace {

struct Ending {
  std::string err;  // what the child wrote to standard error
  int status = 0;   // as waitpid gives it
};

// Forks a child whose standard error is a pipe, runs `body` there and ends it with exit
// status 0 should `body` come back; returns what it wrote and how it ended.
template <typename Body>
Ending in_child(Body body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {"pipe failed", -1};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDERR_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    body();
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  Ending ending;
  char buf[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
    ending.err.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  ::waitpid(pid, &ending.status, 0);
  return ending;
}

extern "C" void say_mine(int) {
  (void)::write(STDERR_FILENO, "mine", 4);
}

TEST(LineBlankedOnInterruptTest, BlanksTheLineAndThenDiesByTheSignalAsBefore) {
  struct Case {
    int signal_number;
    std::size_t width;
    std::string blanked;
  };
  const Case cases[] = {
      {SIGINT, 70, "\r" + std::string(70, ' ') + "\r"},
      {SIGTERM, 5, "\r     \r"},
      {SIGHUP, 130, "\r" + std::string(130, ' ') + "\r"},
      {SIGINT, 0, ""},  // no line standing: nothing to blank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal_number) + " at width " + std::to_string(c.width));
    const Ending ending = in_child([&c] {
      ::signal(c.signal_number, SIG_DFL);
      LineBlankedOnInterrupt blanking;
      blanking.set_width(c.width);
      ::raise(c.signal_number);
    });
    EXPECT_EQ(ending.err, c.blanked);
    ASSERT_TRUE(WIFSIGNALED(ending.status)) << ending.status;
    EXPECT_EQ(WTERMSIG(ending.status), c.signal_number);
  }
}

TEST(LineBlankedOnInterruptTest, LeavesAnIgnoredSignalIgnored) {
  const Ending ending = in_child([] {
    ::signal(SIGHUP, SIG_IGN);
    LineBlankedOnInterrupt blanking;
    blanking.set_width(20);
    ::raise(SIGHUP);
  });
  EXPECT_EQ(ending.err, "");
  ASSERT_TRUE(WIFEXITED(ending.status)) << ending.status;
  EXPECT_EQ(WEXITSTATUS(ending.status), 0);
}

TEST(LineBlankedOnInterruptTest, PutsBackWhatWasThereOnceGone) {
  const Ending ending = in_child([] {
    ::signal(SIGINT, say_mine);
    {
      LineBlankedOnInterrupt blanking;
      blanking.set_width(20);
    }
    ::raise(SIGINT);
  });
  EXPECT_EQ(ending.err, "mine");
  ASSERT_TRUE(WIFEXITED(ending.status)) << ending.status;
}

}  // namespace
}  // namespace quorvel::platform
