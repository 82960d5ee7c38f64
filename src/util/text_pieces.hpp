#pragma once

// What every report writes the same way (counts in decimal, flags as true/false), and a
// sink that only counts, so that a text's size is found by the code that writes it.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "util/assert.hpp"

namespace quorvel::util {

// The decimal digits of one count, held where a caller can view them.
class Decimal {
 public:
  explicit Decimal(std::uint64_t value) noexcept
      : size_(static_cast<std::size_t>(std::to_chars(digits_, digits_ + sizeof digits_, value).ptr -
                                       digits_)) {}
  [[nodiscard]] std::string_view view() const noexcept { return {digits_, size_}; }

 private:
  char digits_[20];  // the most a 64-bit count needs
  std::size_t size_;
};

// Appends `value` in decimal to a string or a LengthCounter.
template <class Out>
void append_decimal(Out& out, std::uint64_t value) {
  out.append(Decimal(value).view());
}

inline std::string_view bool_text(bool value) noexcept {
  return value ? "true" : "false";
}

// Writes what a writer appends into memory laid out beforehand, [at, end), for a text
// whose length was counted first. What would not fit is not written, and the writer says
// so: if the count and the writing ever disagree, that is a failed report, never a write
// past the end.
struct PlacedWriter {
  char* at;
  char* end;
  bool overflowed = false;

  void append(std::string_view text) noexcept {
    // A placed text never outgrows the length counted for it.
    const bool fits = text.size() <= static_cast<std::size_t>(end - at);
    QUORVEL_ASSERT(fits);
    if (!fits) {
      overflowed = true;
      return;
    }
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    at += text.size();
  }
  void append(const char* text, std::size_t n) noexcept { append(std::string_view(text, n)); }
  void push_back(char c) noexcept { append(std::string_view(&c, 1)); }
  // Whether exactly the counted length was written.
  [[nodiscard]] bool filled() const noexcept { return !overflowed && at == end; }
};

// Takes what a writer would append and keeps only its length.
struct LengthCounter {
  std::size_t length = 0;
  void append(std::string_view text) noexcept { length += text.size(); }
  void append(const char*, std::size_t n) noexcept { length += n; }
  void push_back(char) noexcept { ++length; }
};

}  // namespace quorvel::util
