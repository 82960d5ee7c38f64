#pragma once

#include <span>
#include <string_view>
#include <variant>

#include "main/parsed_args.hpp"
#include "main/usage_error.hpp"

namespace quorvel::cli {

struct HelpRequest {
  friend bool operator==(HelpRequest, HelpRequest) = default;
};
struct VersionRequest {
  friend bool operator==(VersionRequest, VersionRequest) = default;
};

// What the words ask for; nothing has been printed yet.
using ParseOutcome = std::variant<Args, HelpRequest, VersionRequest, UsageError>;

// Reads the words after the program name from left to right. The first word that breaks
// a rule ends the parse with its usage error; help and version end it the moment they are
// reached. Words are native: paths keep theirs exactly, messages show them as text.
ParseOutcome parse_words(std::span<const platform::NativeStringView> words);

}  // namespace quorvel::cli
