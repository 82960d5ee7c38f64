/*
 * Starts the program under test with chosen output streams on a pseudo-terminal and collects what
 * it writes while it runs. run_quorvel_on_terminal opens the terminal, spawns the child, then
 * alternates between polling the descriptors and asking whether the child has exited, and
 * afterwards empties what is left. The child's words and environment are built by the helpers that
 * the plain pipe runner also uses. strip_styling stands apart and works on text already collected.
 */
#include "support/pty_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

#include "support/run_quorvel.hpp"
#include "support/target.hpp"

extern char** environ;

namespace quorvel::testing {
namespace {

// Reads what is there now; false once the descriptor has nothing more to give.
bool read_available(int fd, std::string& sink) {
  char buf[4096];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) {
    sink.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  // Only an interrupted read is worth another try; end of file, an empty non-blocking descriptor
  // and a real error all end the caller's loop.
  return n < 0 && errno == EINTR;
}

// Owns both ends: open_pty may throw halfway, and the destructor then closes whichever end is
// already open, -1 marking one that is not.
struct Pty {
  int master = -1;
  int slave = -1;
  ~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
};

void open_pty(Pty& pty) {
  // O_NOCTTY keeps the terminal from becoming this process's controlling terminal; O_CLOEXEC keeps
  // both ends out of the child, except where a dup2 puts the slave on descriptor 1 or 2.
  pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.master < 0 || ::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0) {
    throw std::runtime_error("cannot open a pseudo-terminal");
  }
  char name[256];
  if (::ptsname_r(pty.master, name, sizeof name) != 0) throw std::runtime_error("ptsname");
  pty.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.slave < 0) throw std::runtime_error("cannot open the terminal side");
  // No output processing, so the bytes read back are exactly those written.
  termios mode{};
  if (::tcgetattr(pty.slave, &mode) != 0) throw std::runtime_error("tcgetattr");
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (::tcsetattr(pty.slave, TCSANOW, &mode) != 0) throw std::runtime_error("tcsetattr");
  ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK);
}

}  // namespace

PtyRunResult run_quorvel_on_terminal(const std::vector<std::string>& args,
                                     const PtyRunOptions& options) {
  Pty pty;
  open_pty(pty);
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (!options.stdout_on_terminal && ::pipe2(out_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  if (!options.stderr_on_terminal && ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, options.stdout_on_terminal ? pty.slave : out_pipe[1],
                                   1);
  posix_spawn_file_actions_adddup2(&actions, options.stderr_on_terminal ? pty.slave : err_pipe[1],
                                   2);

  const Command command = quorvel_command(options.argv0);
  std::vector<std::string> words = command.behind(options.prefix);
  for (const std::string& a : args) words.push_back(a);
  // Taken only after the last argument is added, since growing `words` could move the strings
  // these pointers refer to.
  std::vector<char*> argv = spawn_words(words);
  std::vector<std::string> env =
      child_environment(options.env, {"NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "CI", "TERM"});
  std::vector<char*> envp = spawn_words(env);

  pid_t pid = 0;
  // posix_spawn does not search PATH, so a prefix must begin with a path.
  const int rc =
      ::posix_spawn(&pid, options.prefix.empty() ? command.file.c_str() : words[0].c_str(),
                    &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a write end, its pipe would never report end of file and the last
  // reads below would block.
  for (const int fd : {out_pipe[1], err_pipe[1]}) {
    if (fd >= 0) ::close(fd);
  }
  if (rc != 0) throw std::runtime_error(std::string("spawn failed: ") + std::strerror(rc));
  if (options.on_started) options.on_started(pid);

  // The terminal side stays open here until the child is gone, so the terminal never
  // hangs up and nothing the child wrote is lost; reading while it runs keeps the child
  // from blocking on a full terminal buffer.
  PtyRunResult result;
  int pipes[2] = {out_pipe[0], err_pipe[0]};
  std::string* pipe_sinks[2] = {&result.out, &result.err};
  int status = 0;
  bool exited = false;
  while (!exited) {
    // poll ignores an entry of -1 and leaves its revents 0, so a stream without a pipe needs no
    // special case. The 20 ms limit lets the loop notice an exit even when no output arrives.
    pollfd fds[3] = {{pty.master, POLLIN, 0}, {pipes[0], POLLIN, 0}, {pipes[1], POLLIN, 0}};
    ::poll(fds, 3, 20);
    if ((fds[0].revents & POLLIN) != 0 && read_available(pty.master, result.terminal) &&
        options.on_terminal_output)
      options.on_terminal_output(result.terminal, pid);
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN: a pipe whose writers are gone may report POLLHUP alone,
      // and the read of 0 bytes is what retires it.
      if (pipes[i] >= 0 && fds[i + 1].revents != 0 && !read_available(pipes[i], *pipe_sinks[i])) {
        ::close(pipes[i]);
        pipes[i] = -1;
      }
    }
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    exited = done == pid || (done < 0 && errno != EINTR);
  }
  // The child may have written between the last read and its exit. The master is non-blocking, so
  // this stops at an empty buffer although the slave is still open.
  while (read_available(pty.master, result.terminal)) {
  }
  for (int i = 0; i < 2; ++i) {
    if (pipes[i] < 0) continue;
    while (read_available(pipes[i], *pipe_sinks[i])) {
    }
    ::close(pipes[i]);
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.terminal = console_text(std::move(result.terminal));
  return result;
}

std::string strip_styling(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // In "\x1b[1;31mred\x1b[0m", j passes "1;31" and stops on 'm', i moves there, and the loop's
    // ++i goes on to "red"; the second sequence goes the same way, leaving "red". An ESC without
    // '[' is kept, and a sequence cut off by the end of the text is dropped.
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x20 &&
             static_cast<unsigned char>(text[j]) <= 0x3F) {
        ++j;
      }
      i = j;  // the final byte is skipped with the sequence
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace quorvel::testing
