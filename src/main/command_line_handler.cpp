#include "main/command_line_handler.hpp"

#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "main/help.hpp"
#include "main/program_name.hpp"
#include "main/styling.hpp"
#include "main/usage_error.hpp"
#include "main/word_parser.hpp"
#include "platform/io.hpp"

namespace quorvel::cli {
namespace {

constexpr int k_usage_error_status = 2;

bool styled_for(int fd) {
  return styling_enabled(current_styling_environment(fd));
}

}  // namespace

RunOrExit handle_command_line(int argc, const char* const* argv) {
  std::vector<std::string_view> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  ParseOutcome outcome = parse_words(words);

  return std::visit(
      [&](auto& result) -> RunOrExit {
        using T = std::decay_t<decltype(result)>;
        const char* argv0 = argc > 0 ? argv[0] : nullptr;
        if constexpr (std::is_same_v<T, Args>) {
          return RunOrExit{std::move(result), 0};
        } else if constexpr (std::is_same_v<T, HelpRequest>) {
          const std::string help = format_help(program_name(argv0), styled_for(platform::k_stdout));
          (void)platform::write_all(platform::k_stdout, help);
          return RunOrExit{std::nullopt, 0};
        } else if constexpr (std::is_same_v<T, VersionRequest>) {
          (void)platform::write_all(platform::k_stdout, version_line());
          return RunOrExit{std::nullopt, 0};
        } else {
          const std::string message =
              format_usage_error(result, program_name(argv0), styled_for(platform::k_stderr));
          (void)platform::write_all(platform::k_stderr, message);
          return RunOrExit{std::nullopt, k_usage_error_status};
        }
      },
      outcome);
}

}  // namespace quorvel::cli
