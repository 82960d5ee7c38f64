/*
 * Turns argc and argv into either the Args for a run or a finished exit status. parse_command_line
 * gives the words after argv[0] to parse_words and visits the outcome, printing the help screen,
 * version line or usage error itself; program_name supplies the name used in help and usage
 * errors. Styling is decided separately for each file descriptor, so redirecting one stream need
 * not change the other.
 */
#include "main/cli.hpp"

#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "main/command_line.hpp"
#include "main/help.hpp"
#include "main/styling.hpp"
#include "main/usage_error.hpp"
#include "platform/io.hpp"
#include "util/utf8.hpp"

namespace quorvel::cli {
namespace {

constexpr int k_usage_error_status = 2;

bool styled_for(int fd) {
  return styling_enabled(current_styling_environment(fd));
}

}  // namespace

std::string program_name(const char* argv0) {
  if (argv0 == nullptr) return std::string(k_command_name);
  // The last component that names something: "dir/" ends in "dir", "./" and ".." name
  // nothing usable.
  std::string_view rest = argv0;
  std::string_view last;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    // Leading, doubled and trailing slashes give empty components; skipping those and "." makes
    // "bin/qv/." yield "qv".
    if (!component.empty() && component != ".") last = component;
    // Must come before the removal: npos + 1 wraps to 0, which would remove nothing and loop
    // forever.
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (last.empty() || last == ".." || !util::is_valid_utf8(last)) {
    return std::string(k_command_name);
  }
  return std::string(last);
}

CommandLine parse_command_line(int argc, const char* const* argv) {
  std::vector<std::string_view> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  ParseOutcome outcome = parse_words(words);

  return std::visit(
      [&](auto& result) -> CommandLine {
        using T = std::decay_t<decltype(result)>;
        // argc can be 0, and then there is no argv[0] to read as a name.
        const char* argv0 = argc > 0 ? argv[0] : nullptr;
        if constexpr (std::is_same_v<T, Args>) {
          // The visitor gets a non-const reference into outcome, so the Args can be moved out.
          return CommandLine{std::move(result), 0};
        } else if constexpr (std::is_same_v<T, HelpRequest>) {
          const std::string help = format_help(program_name(argv0), styled_for(platform::k_stdout));
          (void)platform::write_all(platform::k_stdout, help);
          return CommandLine{std::nullopt, 0};
        } else if constexpr (std::is_same_v<T, VersionRequest>) {
          (void)platform::write_all(platform::k_stdout, version_line());
          return CommandLine{std::nullopt, 0};
        } else {
          const std::string message =
              format_usage_error(result, program_name(argv0), styled_for(platform::k_stderr));
          (void)platform::write_all(platform::k_stderr, message);
          return CommandLine{std::nullopt, k_usage_error_status};
        }
      },
      outcome);
}

}  // namespace quorvel::cli
