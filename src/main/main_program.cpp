#include "main/main_program.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>

#include "main/command_line_handler.hpp"
#include "main/error_report.hpp"
#include "main/run.hpp"
#include "platform/limits.hpp"
#include "platform/process.hpp"
#include "platform/thread.hpp"
#include "util/out_of_memory.hpp"

namespace quorvel::cli {

namespace {

// The stack the run gets where the process's own is smaller: the walk, the sort and
// the reports need little of it, and none recurses once per level of the tree, but the
// store and the system's libraries need some.
constexpr std::size_t k_run_stack_bytes = std::size_t{8} << 20;

// No memory at all, not even to throw: the report is all that can still be done.
[[noreturn]] void out_of_memory_at_once() noexcept {
  report_out_of_memory();
  std::_Exit(1);
}

int run_and_report(const Args& args) noexcept {
  try {
    // The process ends right after the run: freeing every entry and node one by one
    // would cost a large tree tens of milliseconds, for memory the system takes back at
    // once. The holder itself is never freed, and stays reachable.
    static auto* const kept = new std::optional<scan::ScanResult>();
    if (auto status = run(args, kept); !status) {
      report_error(status.error());
      return 1;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    // Building the run's error itself ran out.
    report_out_of_memory();
    return 1;
  }
}

}  // namespace

int main_program(int argc, char** argv) {
  util::install_out_of_memory_reserve(out_of_memory_at_once);
  platform::ignore_write_signals();
  std::optional<RunOrExit> command;
  try {
    command = handle_command_line(platform::command_line_words(argc, argv));
  } catch (const std::bad_alloc&) {
    report_out_of_memory();
    return 1;
  }
  if (!command->args) return command->exit_code;
  // A process started with a small stack (a few kilobytes, even) runs on a thread with a
  // stack of its own size, as every other thread of the run does; where the system
  // refuses that thread, on what there is.
  const std::optional<std::uint64_t> stack = platform::stack_limit();
  if (stack && *stack < k_run_stack_bytes) {
    int status = 1;
    platform::Thread thread = platform::Thread::start(
        k_run_stack_bytes, [&] { status = run_and_report(*command->args); });
    if (thread.started()) {
      thread.join();
      return status;
    }
  }
  return run_and_report(*command->args);
}

}  // namespace quorvel::cli
