#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/streams.hpp"

namespace quorvel::cli {

// What marks which part of the parser's own output on a terminal.
enum class Style : std::uint8_t {
  error_label,  // "error:"
  tip_label,    // "tip:"
  heading,      // "Usage:", "Arguments:", "Options:"
  literal,      // option names, the program name, argument display forms
  invalid,      // a word the parser rejected
  valid,        // a suggested name, the possible values
};

// Builds a text that is either plain or carries escape sequences around its styled
// parts; the characters between the sequences are the same either way.
class StyledText {
 public:
  explicit StyledText(bool styled) : styled_(styled) {}

  StyledText& plain(std::string_view text) {
    text_.append(text);
    return *this;
  }
  StyledText& styled(Style style, std::string_view text);

  [[nodiscard]] const std::string& text() const { return text_; }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
  bool styled_;
};

// The environment that decides styling for one output stream.
struct StylingEnvironment {
  std::optional<std::string> no_color{};
  std::optional<std::string> clicolor_force{};
  std::optional<std::string> clicolor{};
  std::optional<std::string> term{};
  std::optional<std::string> ci{};
  bool is_terminal = false;
};

// Applies the terminal conventions in their order; the first rule that speaks decides.
bool styling_enabled(const StylingEnvironment& environment);

// The environment of this process for one of its output streams.
StylingEnvironment current_styling_environment(platform::Stream stream);

}  // namespace quorvel::cli
