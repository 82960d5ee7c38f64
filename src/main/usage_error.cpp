/*
 * Turns one UsageError into the complete message for the user. The error sentence comes first,
 * then, where they apply, the possible format values, one tip and a usage line, and last the
 * pointer to --help. Small functions choose the tip and the usage line from the error's kind, and
 * format_usage_error puts the pieces in order. Everything goes through one StyledText, so the
 * wording is the same with and without escape sequences.
 */
#include "main/usage_error.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "main/help.hpp"
#include "main/jaro.hpp"
#include "main/styling.hpp"

namespace quorvel::cli {
namespace {

// How much usage follows the error: nothing, the full line, or a line built from the arguments
// concerned.
enum class UsageLine : std::uint8_t { none, full, shortened };

// At most one suggestion follows a usage error.
struct Tip {
  enum class Kind : std::uint8_t { similar_argument, similar_value, pass_after_dashes };
  Kind kind;
  std::string subject;  // the similar name, or the word to pass after "--"
};

// The quotes stay outside the styled part, so the word is still set off when styling is disabled.
void quoted(StyledText& out, Style style, std::string_view text) {
  out.plain("'").styled(style, text).plain("'");
}

// Names come without their leading dashes, so callers strip the typed word and put the dashes
// back. Arguments with no long name are skipped: an empty candidate could not be told from the
// empty result that means no match.
std::vector<std::string_view> long_names() {
  std::vector<std::string_view> names;
  for (const ArgDefinition& definition : k_arguments) {
    if (!definition.long_name.empty()) names.push_back(definition.long_name);
  }
  return names;
}

// Writes the sentence after "error:" without a line end, because format_usage_error may continue
// it. The switch has no default, so compilers that warn about unhandled enumerators can point out
// a newly added kind.
void append_error_text(StyledText& out, const UsageError& error) {
  const std::string form = display_form(error.argument);
  switch (error.kind) {
    case UsageErrorKind::unknown_long_option:
    case UsageErrorKind::unknown_short_option:
    case UsageErrorKind::unexpected_positional:
      out.plain("unexpected argument ");
      quoted(out, Style::invalid, error.word);
      out.plain(" found");
      return;
    case UsageErrorKind::flag_with_value:
      out.plain("unexpected value ");
      quoted(out, Style::invalid, error.word);
      out.plain(" for ");
      quoted(out, Style::literal, form);
      out.plain(" found; no more were expected");
      return;
    case UsageErrorKind::repeated_argument:
      out.plain("the argument ");
      quoted(out, Style::literal, form);
      out.plain(" cannot be used multiple times");
      return;
    case UsageErrorKind::missing_value:
      out.plain("a value is required for ");
      quoted(out, Style::literal, form);
      out.plain(" but none was supplied");
      return;
    case UsageErrorKind::invalid_format:
    case UsageErrorKind::invalid_number:
      out.plain("invalid value ");
      quoted(out, Style::invalid, error.word);
      out.plain(" for ");
      quoted(out, Style::literal, form);
      // Only a bad number gets its reason here; a bad format is explained by the list of possible
      // values that follows.
      if (error.kind == UsageErrorKind::invalid_number) {
        out.plain(": ").plain(number_error_text(error.number_error));
      }
      return;
    case UsageErrorKind::invalid_utf8:
      out.plain("invalid UTF-8 was detected in one or more arguments");
      return;
  }
}

std::optional<Tip> tip_for(const UsageError& error) {
  switch (error.kind) {
    case UsageErrorKind::unknown_long_option: {
      // A similar long name is the likelier intent, so the tip about "--" comes only
      // when there is none.
      const std::vector<std::string_view> names = long_names();
      // Drops the two dashes, so "--heda" is compared as "heda". The min keeps substr from
      // throwing on a word shorter than two characters.
      const std::string_view word =
          std::string_view(error.word).substr(std::min<std::size_t>(2, error.word.size()));
      const std::string_view similar = most_similar(word, names);
      if (!similar.empty()) return Tip{Tip::Kind::similar_argument, "--" + std::string(similar)};
      // The word keeps its dashes here, since the tip repeats it as typed.
      return Tip{Tip::Kind::pass_after_dashes, error.word};
    }
    case UsageErrorKind::unknown_short_option:
      return Tip{Tip::Kind::pass_after_dashes, error.word};
    // With no similar name there is no tip, as the message already lists the possible values.
    case UsageErrorKind::invalid_format: {
      const std::string_view similar = most_similar(error.word, k_format_names);
      if (!similar.empty()) return Tip{Tip::Kind::similar_value, std::string(similar)};
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

void append_tip(StyledText& out, const Tip& tip) {
  out.plain("  ").styled(Style::tip_label, "tip:").plain(" ");
  switch (tip.kind) {
    case Tip::Kind::similar_argument:
      out.plain("a similar argument exists: ");
      quoted(out, Style::valid, tip.subject);
      return;
    case Tip::Kind::similar_value:
      out.plain("a similar value exists: ");
      quoted(out, Style::valid, tip.subject);
      return;
    // The word appears twice: for "-x" the tip reads: to pass '-x' as a value, use '-- -x'.
    case Tip::Kind::pass_after_dashes:
      out.plain("to pass ");
      quoted(out, Style::invalid, tip.subject);
      out.plain(" as a value, use ");
      quoted(out, Style::valid, "-- " + tip.subject);
      return;
  }
}

UsageLine usage_line_for(const UsageError& error) {
  switch (error.kind) {
    case UsageErrorKind::unknown_long_option:
      // With nothing accepted before the error, a shortened line would have no arguments to show,
      // so the full one is used.
      return error.accepted.empty() ? UsageLine::full : UsageLine::shortened;
    case UsageErrorKind::flag_with_value:
      return UsageLine::shortened;
    case UsageErrorKind::unknown_short_option:
    case UsageErrorKind::unexpected_positional:
    case UsageErrorKind::repeated_argument:
    case UsageErrorKind::invalid_utf8:
      return UsageLine::full;
    case UsageErrorKind::missing_value:
    case UsageErrorKind::invalid_format:
    case UsageErrorKind::invalid_number:
      return UsageLine::none;
  }
  // Reached only if the kind holds a value outside the enumerators.
  return UsageLine::full;
}

// A value can be lacking for other arguments too, so the kind alone does not decide; the argument
// must be the format.
bool concerns_format_value(const UsageError& error) {
  return error.argument == ArgId::format && (error.kind == UsageErrorKind::invalid_format ||
                                             error.kind == UsageErrorKind::missing_value);
}

}  // namespace

std::string format_usage_error(const UsageError& error, std::string_view program_name,
                               bool styled) {
  StyledText out(styled);
  out.styled(Style::error_label, "error:").plain(" ");
  append_error_text(out, error);

  if (concerns_format_value(error)) {
    out.plain("\n  [possible values: ");
    for (std::size_t i = 0; i < k_format_names.size(); ++i) {
      if (i != 0) out.plain(", ");
      out.styled(Style::valid, k_format_names[i]);
    }
    out.plain("]");
  }

  // Each optional section brings its own blank line in front, so a skipped one leaves no gap.
  if (const std::optional<Tip> tip = tip_for(error)) {
    out.plain("\n\n");
    append_tip(out, *tip);
  }

  switch (usage_line_for(error)) {
    case UsageLine::none:
      break;
    case UsageLine::full:
      out.plain("\n\n");
      append_full_usage(out, program_name);
      break;
    case UsageLine::shortened: {
      // The shortened line shows what was taken before the error and, for a flag given a
      // value, that flag itself: the part of the line the parser did understand.
      std::vector<ArgId> shown = error.accepted;
      // The flag may already be among the accepted arguments, and is added only if it is not, so
      // that it is listed once.
      if (error.kind == UsageErrorKind::flag_with_value &&
          std::find(shown.begin(), shown.end(), error.argument) == shown.end()) {
        shown.push_back(error.argument);
      }
      out.plain("\n\n");
      append_short_usage(out, program_name, shown);
      break;
    }
  }

  out.plain("\n\nFor more information, try ");
  quoted(out, Style::literal, "--help");
  out.plain(".\n");
  // Moves the text out of the builder, which must not be read after this.
  return out.take();
}

}  // namespace quorvel::cli
