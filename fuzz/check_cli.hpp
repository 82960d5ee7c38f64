/*
 * Runs the command-line parser on words cut from arbitrary bytes and checks what comes back.
 * check_cli is the entry point: it splits the input, tests the program name and help screen with
 * the first word as argv[0], then parses the words and branches on the kind of outcome. A usage
 * error is compared with the words that led to it, while accepted arguments are written out as
 * words, parsed again and compared. Each check gives nullopt when its property holds and otherwise
 * a text describing the first failure. The words are views into the input, which must outlive
 * them.
 */
#pragma once

// Properties of the command-line parser on arbitrary word lists: every outcome is Args,
// help, version or a usage error with a well-formed message; Args read back from words
// that spell them out are the same Args.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "main/help.hpp"
#include "main/program_name.hpp"
#include "main/run.hpp"
#include "main/usage_error.hpp"
#include "main/value_syntax.hpp"
#include "main/word_parser.hpp"
#include "reference_utf8.hpp"
#include "util/utf8.hpp"

namespace quorvel::fuzz {

// Bounds the work per input; bytes after the 24th word are ignored.
inline constexpr std::size_t k_max_words = 24;

// The input split at NUL bytes: each piece is one word (NUL cannot be in an argument).
inline std::vector<std::string_view> words_of(std::span<const std::uint8_t> input) {
  // "a", NUL, NUL, "b" gives three words, the middle one empty. A NUL at the very end adds no
  // empty word, and empty input gives no words at all.
  std::vector<std::string_view> words;
  std::string_view rest(reinterpret_cast<const char*>(input.data()), input.size());
  while (!rest.empty() && words.size() < k_max_words) {
    const std::size_t nul = rest.find('\0');
    words.push_back(rest.substr(0, nul));
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  return words;
}

namespace detail {

// Drops CSI sequences whole and any other ESC byte by itself, so styled text can be compared with
// plain text.
inline std::string without_escapes(std::string_view styled) {
  std::string plain;
  for (std::size_t i = 0; i < styled.size(); ++i) {
    if (styled[i] != '\x1b') {
      plain.push_back(styled[i]);
      continue;
    }
    // CSI: ESC [ parameters, then one final byte in @..~.
    if (i + 1 < styled.size() && styled[i + 1] == '[') {
      // Skips ESC and "[", then the parameters. The scan stops on the final byte, which the outer
      // ++i steps over: ESC "[1mab" becomes "ab". An unterminated sequence swallows the rest of
      // the text.
      i += 2;
      while (i < styled.size() && !(styled[i] >= '@' && styled[i] <= '~')) ++i;
    }
  }
  return plain;
}

inline bool any_word(std::span<const std::string_view> words, auto&& predicate) {
  for (const std::string_view w : words) {
    if (predicate(w)) return true;
  }
  return false;
}

// Checks what holds for every kind of error first, then what the particular kind promises about
// its word and text.
inline std::optional<std::string> check_usage_error(const cli::UsageError& e,
                                                    std::span<const std::string_view> words,
                                                    const std::string& name) {
  const std::string plain = cli::format_usage_error(e, name, false);
  const std::string styled = cli::format_usage_error(e, name, true);
  static constexpr std::string_view k_tail = "\n\nFor more information, try '--help'.\n";
  if (!plain.starts_with("error: ")) return "usage error does not start with 'error: ': " + plain;
  if (!plain.ends_with(k_tail)) return "usage error does not end with the --help line: " + plain;
  // Words may hold any byte but NUL, so a message that copied them raw could fail here.
  if (!reference_is_valid(plain)) return std::string("usage error is not valid UTF-8");
  // Escapes can only come from the styling, unless a word brought its own.
  const bool words_have_escapes =
      any_word(words, [](std::string_view w) { return w.find('\x1b') != std::string_view::npos; });
  // An ESC inside a word can show up in the plain message and would be stripped from the styled
  // one, so neither comparison means anything then.
  if (!words_have_escapes) {
    if (plain.find('\x1b') != std::string::npos) return "unstyled usage error has escapes";
    if (without_escapes(styled) != plain) return "styled message differs in characters: " + styled;
  }
  if (!styled.ends_with("\n")) return std::string("styled message does not end in a line feed");

  // The word a message quotes comes from the line, as text.
  const auto lossy_equals = [&](std::string_view w) { return util::lossy(w) == e.word; };
  // A prefix is enough, so that an error naming "--foo" matches "--foo=1" on the line.
  const auto lossy_starts = [&](std::string_view w) { return util::lossy(w).starts_with(e.word); };
  switch (e.kind) {
    case cli::UsageErrorKind::unknown_long_option:
      if (!e.word.starts_with("--") || !any_word(words, lossy_starts))
        return "unknown option not taken from the line: " + e.word;
      if (!plain.starts_with("error: unexpected argument '" + e.word + "' found"))
        return "unknown option text: " + plain;
      break;
    // Only the shape is tested, one dash and not two; the word is not looked up on the line.
    case cli::UsageErrorKind::unknown_short_option:
      if (!e.word.starts_with("-") || e.word.starts_with("--"))
        return "unknown short option word: " + e.word;
      if (!plain.starts_with("error: unexpected argument '" + e.word + "' found"))
        return "unknown short option text: " + plain;
      break;
    case cli::UsageErrorKind::unexpected_positional:
      if (!any_word(words, lossy_equals)) return "second positional not on the line: " + e.word;
      break;
    case cli::UsageErrorKind::invalid_format:
      // parse_format serves as the judge: the word blamed must be one that it rejects on its own.
      if (cli::parse_format(e.word)) return "a valid format was rejected: " + e.word;
      if (plain.find("\n  [possible values: tree, text, csv, sqlite]") == std::string::npos)
        return "invalid format without the possible values: " + plain;
      break;
    // The word is parsed again by itself and must fail. The message then has to carry the reason
    // for `number_error` between the closing quote of the option and the end of the line.
    case cli::UsageErrorKind::invalid_number: {
      const auto parsed = cli::parse_u64(e.word);
      if (std::holds_alternative<std::uint64_t>(parsed)) return "a valid number was rejected";
      const std::string reason(cli::number_error_text(e.number_error));
      if (!plain.starts_with("error: invalid value '" + e.word + "' for '") ||
          plain.find("': " + reason + "\n") == std::string::npos)
        return "invalid number text: " + plain;
      break;
    }
    case cli::UsageErrorKind::invalid_utf8:
      if (!any_word(words, [](std::string_view w) { return !util::is_valid_utf8(w); }))
        return std::string("invalid UTF-8 reported for a valid line");
      break;
    // Other kinds have no checks beyond the general ones above.
    default:
      break;
  }
  return std::nullopt;
}

// Words that spell out `args` in the one-word form, the path last behind "--".
inline std::vector<std::string> spelled_out(const cli::Args& a) {
  // Numbers with a plain value are written even when zero; `depth`, `out` and `db` only when
  // present, because absence differs from any value. Joining with "=" keeps a value that starts
  // with a dash attached to its option, and "--" does the same service for the path.
  std::vector<std::string> w;
  if (a.include_hidden) w.emplace_back("--all");
  if (a.depth) w.push_back("--depth=" + std::to_string(*a.depth));
  w.push_back("--head=" + std::to_string(a.head));
  w.push_back("--tail=" + std::to_string(a.tail));
  if (a.full) w.emplace_back("--full");
  // Indexes the name table by enumerator value, so the table and the enum must keep the same
  // order.
  w.push_back("--format=" + std::string(cli::k_format_names[static_cast<std::size_t>(a.format)]));
  if (a.out) w.push_back("--out=" + *a.out);
  if (a.db) w.push_back("--db=" + *a.db);
  w.push_back("--max-bytes=" + std::to_string(a.max_bytes));
  w.emplace_back("--");
  w.push_back(a.path);
  return w;
}

// A new field of Args belongs here and in spelled_out. Left out here, a lost value goes unnoticed;
// left out there, values other than the default fail the round trip.
inline bool same_args(const cli::Args& a, const cli::Args& b) {
  return a.path == b.path && a.include_hidden == b.include_hidden && a.depth == b.depth &&
         a.head == b.head && a.tail == b.tail && a.full == b.full && a.format == b.format &&
         a.out == b.out && a.db == b.db && a.max_bytes == b.max_bytes;
}

}  // namespace detail

// The program name the messages use, taken from an arbitrary first word as argv[0].
inline std::optional<std::string> check_program_name(const std::string& argv0, std::string& name) {
  // `name` is an output that the caller reuses for the error messages. An empty argv0 is tested
  // too and must still yield a name.
  name = cli::program_name(argv0.c_str());
  if (name.empty() || name.find('/') != std::string::npos || !reference_is_valid(name))
    return "program name not a usable component: " + name;
  const std::string help = cli::format_help(name, false);
  if (help.find("\nUsage: " + name + " [OPTIONS] [PATH]\n") == std::string::npos ||
      !help.ends_with("Print version\n") || help.ends_with("\n\n"))
    return "help screen for that name is malformed";
  return std::nullopt;
}

inline std::optional<std::string> check_cli(std::span<const std::uint8_t> input) {
  const std::vector<std::string_view> words = words_of(input);
  std::string name;
  // The first word does double duty: it stands in for argv[0] here and is still parsed as an
  // ordinary argument below.
  if (auto bad = check_program_name(words.empty() ? "" : std::string(words.front()), name))
    return bad;
  const cli::ParseOutcome outcome = cli::parse_words(words);

  if (const auto* e = std::get_if<cli::UsageError>(&outcome)) {
    return detail::check_usage_error(*e, words, name);
  }
  // Tested in one direction only: help must have been asked for, but a line containing --help may
  // end in another outcome without failing here.
  if (std::holds_alternative<cli::HelpRequest>(outcome)) {
    const bool asked = detail::any_word(
        words, [](std::string_view w) { return w == "--help" || (w.starts_with("-h")); });
    if (!asked) return std::string("help without -h or --help on the line");
    return std::nullopt;
  }
  if (std::holds_alternative<cli::VersionRequest>(outcome)) {
    const bool asked = detail::any_word(
        words, [](std::string_view w) { return w == "--version" || (w.starts_with("-V")); });
    if (!asked) return std::string("version without -V or --version on the line");
    return std::nullopt;
  }

  // The other three outcomes have returned by now, so this get cannot throw.
  const cli::Args& args = std::get<cli::Args>(outcome);
  if (args.path.empty()) return std::string("empty root path accepted");
  if ((args.out && args.out->empty()) || (args.db && args.db->empty()))
    return std::string("empty --out or --db accepted");
  const cli::OutputFormat effective = cli::effective_format(args);
  // A preview turns the tree format into text and leaves the others alone: tree with head 5
  // becomes text, csv with head 5 stays csv.
  const bool preview = args.head != 0 || args.tail != 0 || args.full;
  if (effective !=
      (args.format == cli::OutputFormat::tree && preview ? cli::OutputFormat::text : args.format))
    return std::string("effective format wrong");

  const std::vector<std::string> again = detail::spelled_out(args);
  // These views point into `again`, which must stay alive and unchanged during the second parse.
  const std::vector<std::string_view> again_views(again.begin(), again.end());
  const cli::ParseOutcome reparsed = cli::parse_words(again_views);
  const auto* back = std::get_if<cli::Args>(&reparsed);
  // A null pointer means that the second parse gave an error, help or version instead of
  // arguments.
  if (back == nullptr) return std::string("Args spelled out do not parse back");
  if (!detail::same_args(args, *back)) return std::string("Args spelled out parse to other Args");
  return std::nullopt;
}

}  // namespace quorvel::fuzz
