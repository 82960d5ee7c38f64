/*
 * Starts the program under test as a child process, captures its output through pipes and reports
 * how it ended. run_quorvel prepares descriptors, words and environment, spawns the child, lets
 * drain read until the pipes close, and only then waits for the exit, so that a child with much to
 * say is not stuck on a full pipe. quorvel_command chooses the file to execute and the name it is
 * given. The paths of the binary and the runner are read from the environment once and kept for
 * the life of the process.
 */
#include "support/run_quorvel.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace quorvel::testing {
namespace {

#ifndef QUORVEL_BINARY
#define QUORVEL_BINARY "quorvel"
#endif

// Reads both pipes in one loop, because emptying one first could leave the child blocked on the
// other. It takes over the descriptors and closes each at end of file or on a read error; a stream
// passed as -1 is not read.
void drain(int out_fd, int err_fd, std::string& out, std::string& err, const RunOptions& options) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = (out_fd >= 0) + (err_fd >= 0);
  if (out_fd < 0) fds[0].fd = -1;
  // At least one byte, since a read of size 0 returns 0 and would be taken for end of file.
  std::vector<char> buffer(std::max<std::size_t>(options.read_chunk, 1));
  char* const buf = buffer.data();
  const std::size_t chunk = buffer.size();
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buf, chunk);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
        // The pause lets the pipe fill up behind a slow reader, which is how a non-blocking writer
        // comes to meet EAGAIN. It holds up standard error too, as one thread reads both.
        if (i == 0 && options.read_pause.count() > 0)
          std::this_thread::sleep_for(options.read_pause);
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

// A variable set to the empty string counts as unset.
std::string environment_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

const std::string& quorvel_runner() {
  static const std::string runner = environment_or("QUORVEL_TEST_RUNNER", "");
  return runner;
}

// Copies of the binary under other names, made once per name and removed at exit.
class NamedCopies {
 public:
  ~NamedCopies() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& copy_named(const std::string& name) {
    // References into a std::map survive later insertions, so a path returned earlier stays valid
    // as more names are added.
    if (const auto it = copies_.find(name); it != copies_.end()) return it->second;
    if (dir_.empty()) {
      std::string pattern = std::filesystem::temp_directory_path() / "quorvel-names-XXXXXX";
      // mkdtemp writes the name it made over the X's, so `pattern` holds the real directory
      // afterwards.
      if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
      dir_ = pattern;
    }
    const std::filesystem::path target = std::filesystem::path(dir_) / name;
    std::filesystem::copy_file(quorvel_binary(), target,
                               std::filesystem::copy_options::overwrite_existing);
    return copies_[name] = target;
  }

 private:
  std::string dir_;
  std::map<std::string, std::string> copies_;
};

}  // namespace

Command quorvel_command(const std::string& argv0) {
  const std::string& runner = quorvel_runner();
  // The file that runs and the name it sees are separate here, so argv0 can be any text without a
  // copy being made.
  if (runner.empty()) return {quorvel_binary(), {argv0.empty() ? quorvel_binary() : argv0}};
  if (argv0.empty()) return {runner, {runner, quorvel_binary()}};
  static NamedCopies copies;
  // Only the last component counts: "/opt/bin/qv" gives "qv". A path ending in a slash has an
  // empty one, and "quorvel" stands in.
  const std::string name = std::filesystem::path(argv0).filename();
  return {runner, {runner, copies.copy_named(name.empty() ? "quorvel" : name)}};
}

std::vector<std::string> Command::behind(const std::vector<std::string>& prefix) const {
  if (prefix.empty()) return words;
  std::vector<std::string> out = prefix;
  out.push_back(file);
  // The first word is replaced by `file`, as the wrapper needs a path it can start. With file
  // "/b/quorvel" and words {"qv", "x"}, a prefix {"/usr/bin/env"} gives "/usr/bin/env",
  // "/b/quorvel", "x", and "qv" is lost. `words` must not be empty.
  out.insert(out.end(), words.begin() + 1, words.end());
  return out;
}

std::vector<char*> spawn_words(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& w : words) pointers.push_back(w.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::vector<std::string> child_environment(const EnvChanges& changes,
                                           std::initializer_list<std::string_view> dropped) {
  std::map<std::string, std::string, std::less<>> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string kv(*e);
    // Split at the first '=', so "A=b=c" is A with the value "b=c".
    const auto eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  // Dropping comes before the changes, so a caller can still set a variable that is dropped by
  // default, such as NO_COLOR.
  for (const std::string_view name : dropped) {
    if (const auto it = vars.find(name); it != vars.end()) vars.erase(it);
  }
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
  static const std::string path = environment_or("QUORVEL_TEST_BINARY", QUORVEL_BINARY);
  return path;
}

RunResult run_quorvel(const std::vector<std::string>& args, const RunOptions& options) {
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const bool capture_out = !options.stdout_path && !options.stdout_closed_pipe;
  if (!options.stdout_path && ::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // The flag belongs to the open pipe, which the child's standard output shares.
  if (options.stdout_nonblocking && out_pipe[1] >= 0 &&
      ::fcntl(out_pipe[1], F_SETFL, ::fcntl(out_pipe[1], F_GETFL) | O_NONBLOCK) != 0)
    throw std::runtime_error("fcntl");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.stdout_path) {
    posix_spawn_file_actions_addopen(&actions, 1, options.stdout_path->c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  }
  // The copies that dup2 makes lack the close-on-exec flag, so the child keeps descriptors 1 and 2
  // while the pipe's original ends vanish at exec.
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // File actions run in order: a relative stdout_path was opened from the test's own directory,
  // while a relative program path is looked up from the new one.
  if (options.cwd) posix_spawn_file_actions_addchdir_np(&actions, options.cwd->c_str());

  // Closed before the spawn, so no reader exists at the child's first write, which meets a broken
  // pipe every time and not by luck of timing.
  if (options.stdout_closed_pipe) {
    ::close(out_pipe[0]);
    out_pipe[0] = -1;
  }

  // A program named in the options starts directly, without the runner.
  const Command command =
      options.program.empty()
          ? quorvel_command(options.argv0)
          : Command{options.program, {options.argv0.empty() ? options.program : options.argv0}};
  const bool wrapped = !options.prefix.empty();
  std::vector<std::string> words = command.behind(options.prefix);
  for (const std::string& a : args) words.push_back(a);
  std::vector<char*> argv = spawn_words(words);
  std::vector<std::string> env =
      child_environment(options.env, {"NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "CI"});
  std::vector<char*> envp = spawn_words(env);

  const char* exe = wrapped ? argv[0] : command.file.c_str();
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, exe, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // drain waits without a time limit for end of file, which cannot come while this process holds a
  // write end.
  if (out_pipe[1] >= 0) ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (rc != 0) throw std::runtime_error(std::string("spawn failed: ") + std::strerror(rc));

  RunResult result;
  drain(capture_out ? out_pipe[0] : -1, err_pipe[0], result.out, result.err, options);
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

std::vector<std::string> guarded(std::vector<std::string> inner) {
  // KILL cannot be caught or ignored. With `inner` empty, the result can serve as the `prefix` of
  // a run.
  std::vector<std::string> words{"/usr/bin/timeout", "-s", "KILL", "120"};
  words.insert(words.end(), inner.begin(), inner.end());
  return words;
}

}  // namespace quorvel::testing
