/*
 * Starts a child process, gives it /dev/null as standard input, collects its output through pipes
 * and reports how it ended. run_quorvel sets up the pipes and the child's descriptors, has
 * child_environment and spawn_words build the word arrays, spawns, closes its own writing ends,
 * drains the pipes and only then waits. Draining comes before waiting because a child blocked on a
 * full pipe would not exit.
 */
#include "support/run_quorvel.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

extern char** environ;

namespace quorvel::testing {
namespace {

#ifndef QUORVEL_BINARY
#define QUORVEL_BINARY "quorvel"
#endif

// Reads both pipes side by side: emptying one first could hang while the child is blocked writing
// to the other. Takes over the descriptors and closes each at its end or on a read error. An
// out_fd of -1 means that standard output is not captured.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = (out_fd >= 0) + (err_fd >= 0);
  if (out_fd < 0) fds[0].fd = -1;
  char buf[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A non-zero revents includes POLLHUP, which can come without POLLIN once the writer is
      // gone; the read then returns 0 and the stream is closed below.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll ignores negative descriptors, so the slot stays in place while the other stream is
        // still read.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

std::vector<char*> spawn_words(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& w : words) pointers.push_back(w.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::vector<std::string> child_environment(const EnvChanges& changes,
                                           std::initializer_list<std::string_view> dropped) {
  // Keyed by name, so a change replaces the inherited value instead of adding a second entry.
  std::map<std::string, std::string, std::less<>> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string kv(*e);
    const auto eq = kv.find('=');
    // Splits at the first '=' only: "A=b=c" gives the name A and the value "b=c".
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const std::string_view name : dropped) {
    if (const auto it = vars.find(name); it != vars.end()) vars.erase(it);
  }
  // Applied after the dropping, so a variable that is both dropped by default and named here keeps
  // the value given here.
  for (const auto& [name, value] : changes) {
    if (value) {
      vars[name] = *value;
    } else {
      vars.erase(name);
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

const std::string& quorvel_binary() {
  static const std::string path = QUORVEL_BINARY;
  return path;
}

RunResult run_quorvel(const std::vector<std::string>& args, const RunOptions& options) {
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  // The child should hold only the copies made by dup2, which do not inherit the close-on-exec
  // flag; the original pipe ends vanish at exec.
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const bool capture_out = !options.stdout_path && !options.stdout_closed_pipe;
  if (!options.stdout_path && ::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.stdout_path) {
    posix_spawn_file_actions_addopen(&actions, 1, options.stdout_path->c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  }
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // File actions run in the order they were added, so a relative stdout_path is opened before the
  // directory changes.
  if (options.cwd) posix_spawn_file_actions_addchdir_np(&actions, options.cwd->c_str());

  // Closed before the spawn, so even the child's first write to standard output finds no reader.
  if (options.stdout_closed_pipe) {
    ::close(out_pipe[0]);
    out_pipe[0] = -1;
  }

  const std::string program = options.program.empty() ? quorvel_binary() : options.program;
  std::vector<std::string> words = options.prefix;
  const bool wrapped = !words.empty();
  // A wrapper runs the word it finds here, so it must be the real program, not a made-up argv0.
  words.push_back(options.argv0.empty() || wrapped ? program : options.argv0);
  for (const std::string& a : args) words.push_back(a);
  std::vector<char*> argv = spawn_words(words);
  std::vector<std::string> env =
      child_environment(options.env, {"NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "CI"});
  std::vector<char*> envp = spawn_words(env);

  const char* exe = wrapped ? argv[0] : program.c_str();
  pid_t pid = 0;
  // Only a wrapper is looked up in PATH; the program itself is taken as a path.
  const int rc = wrapped ? ::posix_spawnp(&pid, exe, &actions, nullptr, argv.data(), envp.data())
                         : ::posix_spawn(&pid, exe, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While this process holds a writing end, drain would not see the end of that pipe.
  if (out_pipe[1] >= 0) ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (rc != 0) throw std::runtime_error(std::string("spawn failed: ") + std::strerror(rc));

  RunResult result;
  drain(capture_out ? out_pipe[0] : -1, err_pipe[0], result.out, result.err);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

// KILL cannot be caught or ignored, so a stuck child ends too. The result can serve as
// RunOptions::prefix.
std::vector<std::string> guarded(std::vector<std::string> inner) {
  std::vector<std::string> words{"/usr/bin/timeout", "-s", "KILL", "120"};
  words.insert(words.end(), inner.begin(), inner.end());
  return words;
}

}  // namespace quorvel::testing
