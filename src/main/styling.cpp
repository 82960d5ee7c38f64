#include "main/styling.hpp"

#include "platform/process.hpp"
#include "platform/streams.hpp"

namespace quorvel::cli {
namespace {

constexpr std::string_view k_reset = "\x1b[0m";

std::string_view escape_for(Style style) {
  switch (style) {
    case Style::error_label:
      return "\x1b[1;31m";
    case Style::tip_label:
      return "\x1b[1;32m";
    case Style::heading:
      return "\x1b[1;4m";
    case Style::literal:
      return "\x1b[1m";
    case Style::invalid:
      return "\x1b[33m";
    case Style::valid:
      return "\x1b[32m";
  }
  return "";
}

bool non_empty(const std::optional<std::string>& value) {
  return value && !value->empty();
}

}  // namespace

StyledText& StyledText::styled(Style style, std::string_view text) {
  // An empty part gets no sequences, so a styled text never carries a pair around nothing.
  if (!styled_ || text.empty()) return plain(text);
  text_.append(escape_for(style)).append(text).append(k_reset);
  return *this;
}

bool styling_enabled(const StylingEnvironment& environment) {
  if (non_empty(environment.no_color)) return false;
  if (non_empty(environment.clicolor_force)) return true;
  if (environment.clicolor && *environment.clicolor == "0") return false;
  if (!environment.is_terminal) return false;
  if (!environment.term || *environment.term != "dumb") return true;
  // A dumb terminal is styled only on an explicit request or under a CI runner, whose
  // log viewers show the sequences although they set TERM=dumb.
  return environment.clicolor.has_value() || environment.ci.has_value();
}

StylingEnvironment current_styling_environment(platform::Stream stream) {
  return StylingEnvironment{
      .no_color = platform::environment_variable("NO_COLOR"),
      .clicolor_force = platform::environment_variable("CLICOLOR_FORCE"),
      .clicolor = platform::environment_variable("CLICOLOR"),
      .term = platform::environment_variable("TERM"),
      .ci = platform::environment_variable("CI"),
      .is_terminal = platform::is_terminal(stream),
  };
}

}  // namespace quorvel::cli
