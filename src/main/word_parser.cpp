#include "main/word_parser.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/native_string.hpp"
#include "util/utf8.hpp"

namespace quorvel::cli {
namespace {

using platform::NativeChar;
using platform::NativeStringView;
using platform::to_text;

// Whether the native word begins with the ASCII text `ascii`.
bool starts_with_ascii(NativeStringView word, std::string_view ascii) {
  if (word.size() < ascii.size()) return false;
  for (std::size_t i = 0; i < ascii.size(); ++i) {
    if (word[i] != static_cast<NativeChar>(ascii[i])) return false;
  }
  return true;
}

bool equals_ascii(NativeStringView word, std::string_view ascii) {
  return word.size() == ascii.size() && starts_with_ascii(word, ascii);
}

// A word that the parser reads as options rather than as a value: it begins with "-"
// and is not the lone "-", which names a path.
bool looks_like_option(NativeStringView word) {
  return word.size() > 1 && word.front() == NativeChar('-');
}

class Parser {
 public:
  ParseOutcome parse(std::span<const NativeStringView> words);

 private:
  // Each step returns the error that ends the parse, if any.
  std::optional<UsageError> take_positional(NativeStringView word);
  std::optional<UsageError> take_value(ArgId id, NativeStringView value);

  UsageError error(UsageErrorKind kind, ArgId argument, std::string word = {}) const {
    return UsageError{
        .kind = kind, .argument = argument, .word = std::move(word), .accepted = accepted_};
  }
  bool seen(ArgId id) const { return seen_[static_cast<std::size_t>(id)]; }
  void accept(ArgId id) {
    seen_[static_cast<std::size_t>(id)] = true;
    accepted_.push_back(id);
  }

  Args args_;
  std::array<bool, k_argument_count> seen_{};
  std::vector<ArgId> accepted_;
};

ParseOutcome Parser::parse(std::span<const NativeStringView> words) {
  bool options_ended = false;
  // An option whose value is still due while the word after it reads as an option. That
  // word is read in its own right: when it is wrong in itself (unknown, or a flag given a
  // value) its own error is reported, otherwise the option is missing its value.
  std::optional<ArgId> waiting;
  const auto missing_value = [&](ArgId id) { return error(UsageErrorKind::missing_value, id); };

  for (std::size_t i = 0; i < words.size(); ++i) {
    const NativeStringView word = words[i];
    if (options_ended || !looks_like_option(word)) {
      if (auto failed = take_positional(word)) return *std::move(failed);
      continue;
    }
    if (equals_ascii(word, "--")) {
      if (waiting) return missing_value(*waiting);
      options_ended = true;
      continue;
    }

    if (starts_with_ascii(word, "--")) {
      const std::size_t equals = word.find(NativeChar('='));
      const NativeStringView name =
          word.substr(2, equals == NativeStringView::npos ? NativeStringView::npos : equals - 2);
      std::optional<NativeStringView> value;
      if (equals != NativeStringView::npos) value = word.substr(equals + 1);

      // Every option name is ASCII, so a name that is not exact UTF-8 matches none.
      const std::optional<std::string> name_text = platform::exact_utf8(name);
      const ArgDefinition* definition = name_text ? find_long_option(*name_text) : nullptr;
      if (definition == nullptr) {
        return error(UsageErrorKind::unknown_long_option, ArgId::path,
                     to_text(word.substr(0, name.size() + 2)));
      }
      const ArgId id = definition->id;
      if (!takes_value(id)) {
        if (value) return error(UsageErrorKind::flag_with_value, id, to_text(*value));
        if (waiting) return missing_value(*waiting);
        if (id == ArgId::help) return HelpRequest{};
        if (id == ArgId::version) return VersionRequest{};
        if (seen(id)) return error(UsageErrorKind::repeated_argument, id);
        accept(id);
        if (id == ArgId::all) args_.include_hidden = true;
        if (id == ArgId::full) args_.full = true;
        continue;
      }
      if (waiting) return missing_value(*waiting);
      if (seen(id)) return error(UsageErrorKind::repeated_argument, id);
      if (!value) {
        // The next word is the value unless it reads as an option itself.
        if (i + 1 == words.size()) return missing_value(id);
        if (looks_like_option(words[i + 1])) {
          waiting = id;
          continue;
        }
        value = words[++i];
      }
      if (auto failed = take_value(id, *value)) return *std::move(failed);
      continue;
    }

    // Short options: the first letter decides, since a known one ends the parse and an
    // unknown one is an error.
    const std::string letters = to_text(word.substr(1));
    const std::string_view letter = util::first_sequence(letters);
    if (letter != "h" && letter != "V") {
      return error(UsageErrorKind::unknown_short_option, ArgId::path, "-" + std::string(letter));
    }
    if (waiting) return missing_value(*waiting);
    if (letter == "h") return HelpRequest{};
    return VersionRequest{};
  }
  return args_;
}

std::optional<UsageError> Parser::take_positional(NativeStringView word) {
  if (seen(ArgId::path)) {
    return error(UsageErrorKind::unexpected_positional, ArgId::path, to_text(word));
  }
  if (word.empty()) return error(UsageErrorKind::missing_value, ArgId::path);
  args_.path = platform::NativeString(word);
  accept(ArgId::path);
  return std::nullopt;
}

std::optional<UsageError> Parser::take_value(ArgId id, NativeStringView value) {
  if (is_numeric(id)) {
    const std::optional<std::string> text = platform::exact_utf8(value);
    if (!text) return error(UsageErrorKind::invalid_utf8, id);
    const auto parsed = parse_u64(*text);
    if (const auto* reason = std::get_if<NumberError>(&parsed)) {
      UsageError failed = error(UsageErrorKind::invalid_number, id, *text);
      failed.number_error = *reason;
      return failed;
    }
    const std::uint64_t number = std::get<std::uint64_t>(parsed);
    if (id == ArgId::depth) args_.depth = number;
    if (id == ArgId::head) args_.head = number;
    if (id == ArgId::tail) args_.tail = number;
    if (id == ArgId::max_bytes) args_.max_bytes = number;
  } else if (id == ArgId::format) {
    if (value.empty()) return error(UsageErrorKind::missing_value, id);
    const std::string text = to_text(value);
    const std::optional<OutputFormat> format = parse_format(text);
    if (!format) return error(UsageErrorKind::invalid_format, id, text);
    args_.format = *format;
  } else {
    // --out and --db: any non-empty path, kept byte for byte.
    if (value.empty()) return error(UsageErrorKind::missing_value, id);
    if (id == ArgId::out) args_.out = platform::NativeString(value);
    if (id == ArgId::db) args_.db = platform::NativeString(value);
  }
  accept(id);
  return std::nullopt;
}

}  // namespace

ParseOutcome parse_words(std::span<const platform::NativeStringView> words) {
  return Parser{}.parse(words);
}

}  // namespace quorvel::cli
