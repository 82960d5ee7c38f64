/*
 * Answers a command line given as native strings, or passes its Args on for a run.
 * handle_command_line parses views of the words after the first and visits the outcome: Args are
 * moved into the result, while help, version and usage errors are written at once and leave only
 * an exit status.
 */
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
#include "platform/streams.hpp"

namespace quorvel::cli {
namespace {

constexpr int k_usage_error_status = 2;

bool styled_for(platform::Stream stream) {
  return styling_enabled(current_styling_environment(stream));
}

}  // namespace

RunOrExit handle_command_line(std::span<const platform::NativeString> words) {
  // An empty span has no program name to skip, and begin() + 1 would then pass its end.
  const std::vector<platform::NativeStringView> after_name(words.begin() + (words.empty() ? 0 : 1),
                                                           words.end());
  ParseOutcome outcome = parse_words(after_name);
  // With no words this is an empty view, which program_name answers with the command name.
  const platform::NativeStringView argv0 = words.empty() ? platform::NativeStringView() : words[0];

  return std::visit(
      [&](auto& result) -> RunOrExit {
        using T = std::decay_t<decltype(result)>;
        if constexpr (std::is_same_v<T, Args>) {
          return RunOrExit{std::move(result), 0};
        } else if constexpr (std::is_same_v<T, HelpRequest>) {
          const std::string help =
              format_help(program_name(argv0), styled_for(platform::Stream::output));
          (void)platform::write_all(platform::Stream::output, help);
          return RunOrExit{std::nullopt, 0};
        } else if constexpr (std::is_same_v<T, VersionRequest>) {
          (void)platform::write_all(platform::Stream::output, version_line());
          return RunOrExit{std::nullopt, 0};
        } else {
          // A new ParseOutcome alternative without its own branch would land here and be treated
          // as a usage error.
          const std::string message =
              format_usage_error(result, program_name(argv0), styled_for(platform::Stream::error));
          (void)platform::write_all(platform::Stream::error, message);
          return RunOrExit{std::nullopt, k_usage_error_status};
        }
      },
      outcome);
}

}  // namespace quorvel::cli
