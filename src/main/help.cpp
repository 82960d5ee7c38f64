/*
 * Builds the help screen, the version line and the usage lines. Text is appended in plain and
 * styled pieces to a StyledText, and format_help goes through k_arguments once to measure the
 * widest option form and again to print each option. Padding is computed from the unstyled forms,
 * so columns line up the same with styling on or off.
 */
#include "main/help.hpp"

#include <algorithm>

#include "main/value_syntax.hpp"

#ifndef QUORVEL_VERSION
#error "the build defines QUORVEL_VERSION"
#endif

namespace quorvel::cli {
namespace {

constexpr std::string_view k_about = "Quorvel: tree + content exporter";

// Option lines: two spaces, room for a short name ("-h, "), the display form padded to
// the widest one, two spaces, then the help text.
constexpr std::size_t k_short_column = 4;

// The name in bold and its value name plain, as the help screen and usage lines show
// them; returns the number of characters appended.
std::size_t append_form(StyledText& out, ArgId id) {
  const std::string form = display_form(id);
  if (id == ArgId::path) {
    out.styled(Style::literal, form);
    return form.size();
  }
  // Without a space find returns npos, which min cuts to the full size, so the whole form is bold.
  // "--max-bytes <MAX_BYTES>" is split after 11 characters, and the space goes with the plain
  // part.
  const std::size_t name_end = std::min(form.find(' '), form.size());
  out.styled(Style::literal, std::string_view(form).substr(0, name_end));
  out.plain(std::string_view(form).substr(name_end));
  return form.size();
}

void append_shown_values(StyledText& out, const ArgDefinition& definition) {
  if (!definition.shown_default.empty()) {
    out.plain(" [default: ").plain(definition.shown_default).plain("]");
  }
  // The list of values is tied to this one id; another argument with fixed values would need its
  // own branch.
  if (definition.id == ArgId::format) {
    out.plain(" [possible values: ");
    for (std::size_t i = 0; i < k_format_names.size(); ++i) {
      if (i != 0) out.plain(", ");
      out.styled(Style::valid, k_format_names[i]);
    }
    out.plain("]");
  }
}

std::size_t widest_option_form() {
  std::size_t widest = 0;
  for (const ArgDefinition& definition : k_arguments) {
    // The positional is printed in its own section, so its width must not affect the options
    // column.
    if (definition.id != ArgId::path) widest = std::max(widest, display_form(definition.id).size());
  }
  return widest;
}

}  // namespace

void append_full_usage(StyledText& out, std::string_view program_name) {
  out.styled(Style::heading, "Usage:").plain(" ");
  out.styled(Style::literal, program_name).plain(" [OPTIONS] [PATH]");
}

void append_short_usage(StyledText& out, std::string_view program_name,
                        std::span<const ArgId> arguments) {
  out.styled(Style::heading, "Usage:").plain(" ");
  out.styled(Style::literal, program_name);
  for (const ArgId id : arguments) {
    // Left for after the loop, so that [PATH] comes last and once, wherever it stands in the list.
    if (id == ArgId::path) continue;
    out.plain(" ");
    append_form(out, id);
  }
  if (std::find(arguments.begin(), arguments.end(), ArgId::path) != arguments.end()) {
    out.plain(" ");
    append_form(out, ArgId::path);
  }
}

std::string format_help(std::string_view program_name, bool styled) {
  StyledText out(styled);
  out.plain(k_about).plain("\n\n");
  append_full_usage(out, program_name);
  out.plain("\n\n");

  const ArgDefinition& path = definition_of(ArgId::path);
  out.styled(Style::heading, "Arguments:").plain("\n  ");
  append_form(out, ArgId::path);
  out.plain("  ").plain(path.help);
  append_shown_values(out, path);
  out.plain("\n\n");

  out.styled(Style::heading, "Options:").plain("\n");
  // The 2 keeps a gap after the widest form: if that has 23 characters, column is 25 and a
  // 5-character form gets 20 spaces.
  const std::size_t column = widest_option_form() + 2;
  for (const ArgDefinition& definition : k_arguments) {
    if (definition.id == ArgId::path) continue;
    out.plain("  ");
    if (definition.short_name != '\0') {
      // These two characters have no terminating zero, so the view below needs the explicit
      // length.
      const char short_form[] = {'-', definition.short_name};
      out.styled(Style::literal, std::string_view(short_form, sizeof short_form)).plain(", ");
    } else {
      out.plain(std::string(k_short_column, ' '));
    }
    const std::size_t width = append_form(out, definition.id);
    // column exceeds every option's width because widest_option_form measured the same forms;
    // otherwise this unsigned subtraction would wrap.
    out.plain(std::string(column - width, ' ')).plain(definition.help);
    append_shown_values(out, definition);
    out.plain("\n");
  }
  return out.take();
}

std::string version_line() {
  return std::string(k_command_name) + " " + QUORVEL_VERSION + "\n";
}

}  // namespace quorvel::cli
