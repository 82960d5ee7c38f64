#pragma once

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::testing {

struct RunOptions {
  std::optional<std::string> cwd{};
  // Variables to set (a value) or remove (none) for the child. The styling variables
  // NO_COLOR, CLICOLOR, CLICOLOR_FORCE and CI are removed unless named here.
  std::vector<std::pair<std::string, std::optional<std::string>>> env{};
  // Standard output sent to this file (for example /dev/full) instead of captured.
  std::optional<std::string> stdout_path{};
  // Standard output is a pipe whose reading end is closed before the program starts.
  bool stdout_closed_pipe = false;
  // Standard output is a pipe its writer finds non-blocking, as some parents leave it,
  // read `read_chunk` bytes at a time with `read_pause` between two reads.
  bool stdout_nonblocking = false;
  std::size_t read_chunk = 65536;
  std::chrono::microseconds read_pause{0};
  // Words put before the binary, such as a privilege-dropping wrapper.
  std::vector<std::string> prefix{};
  // argv[0] as the program sees it; the binary's path when empty.
  std::string argv0{};
  // The binary to run; the built quorvel when empty.
  std::string program{};
};

struct RunResult {
  int exit_code = -1;  // -1 when the process died by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Pointers to each of `words` and a null pointer after them, the form the spawn calls
// take; valid while `words` stays unchanged.
std::vector<char*> spawn_words(std::vector<std::string>& words);

// This process's environment as NAME=VALUE words, less the variables named in `dropped`,
// with `changes` applied on top (a value sets a variable, none removes it).
std::vector<std::string> child_environment(const EnvChanges& changes,
                                           std::initializer_list<std::string_view> dropped);

// Runs the built quorvel with these words and captures everything it says.
RunResult run_quorvel(const std::vector<std::string>& args, const RunOptions& options = {});

// Path of the quorvel binary under test: the built one, or the one QUORVEL_TEST_BINARY
// names (the Windows build, run by QUORVEL_TEST_RUNNER such as wine).
const std::string& quorvel_binary();

// How to start the binary under test as `argv0` (its own path when empty): the file to
// run and the words it gets, its own name first. Under a runner, which starts a program
// by the program's path, the binary is first copied to a file of argv0's last name, so
// the name the program sees is still argv0's.
struct Command {
  std::string file;
  std::vector<std::string> words;

  // The words that start it behind `prefix` (a wrapper that runs the next word as a
  // program, which therefore starts by its path); just `words` without a prefix.
  [[nodiscard]] std::vector<std::string> behind(const std::vector<std::string>& prefix) const;
};
Command quorvel_command(const std::string& argv0 = {});

// Words that kill whatever follows them after two minutes, so a run that hangs fails its
// test instead of stalling the suite; `inner` goes after them.
std::vector<std::string> guarded(std::vector<std::string> inner = {});

}  // namespace quorvel::testing
