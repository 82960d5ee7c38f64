#include "main/main_program.hpp"

#include <cstdlib>
#include <new>
#include <optional>

#include "main/command_line_handler.hpp"
#include "main/error_report.hpp"
#include "main/run.hpp"
#include "platform/process.hpp"
#include "util/out_of_memory.hpp"

namespace quorvel::cli {

namespace {

// No memory at all, not even to throw: the report is all that can still be done.
[[noreturn]] void out_of_memory_at_once() noexcept {
  report_out_of_memory();
  std::_Exit(1);
}

}  // namespace

int main_program(int argc, char** argv) {
  util::install_out_of_memory_reserve(out_of_memory_at_once);
  platform::ignore_write_signals();
  try {
    const RunOrExit command = handle_command_line(platform::command_line_words(argc, argv));
    if (!command.args) return command.exit_code;
    // The process ends right after the run: freeing every entry and node one by one
    // would cost a large tree tens of milliseconds, for memory the system takes back at
    // once. The holder itself is never freed, and stays reachable.
    static auto* const kept = new std::optional<scan::ScanResult>();
    if (auto status = run(*command.args, kept); !status) {
      report_error(status.error());
      return 1;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    // Reading the command line, or building the run's error itself, ran out.
    report_out_of_memory();
    return 1;
  }
}

}  // namespace quorvel::cli
