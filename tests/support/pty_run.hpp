#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::testing {

struct PtyRunOptions {
  // Variables to set (a value) or remove (none) for the child. NO_COLOR, CLICOLOR,
  // CLICOLOR_FORCE, CI and TERM are removed unless named here.
  std::vector<std::pair<std::string, std::optional<std::string>>> env{};
  // Which streams are the terminal; the others are pipes.
  bool stdout_on_terminal = true;
  bool stderr_on_terminal = true;
  std::string argv0{};
  // Words put before the binary, such as a privilege-dropping wrapper (argv0 then unused).
  std::vector<std::string> prefix{};
  // Called after each read from the terminal with every byte read so far and the child's
  // process id, on the thread that runs the child; it may signal the child (pause it, say).
  std::function<void(const std::string& terminal, int pid)> on_terminal_output{};
  // Called once with the child's process id as soon as it is started, on the thread that
  // runs the child; it must not wait for the child.
  std::function<void(int pid)> on_started{};
};

struct PtyRunResult {
  int exit_code = -1;    // -1 when the process died by a signal
  int signal = 0;        // the signal it died by, else 0
  std::string terminal;  // every byte written to the terminal, unchanged (no CR added)
  std::string out;       // standard output when it is a pipe
  std::string err;       // standard error when it is a pipe
};

// Runs the built quorvel with some of its standard streams on a pseudo-terminal.
PtyRunResult run_quorvel_on_terminal(const std::vector<std::string>& args,
                                     const PtyRunOptions& options = {});

// `text` without its terminal escape sequences (ESC '[' parameters and a final byte).
std::string strip_styling(std::string_view text);

}  // namespace quorvel::testing
