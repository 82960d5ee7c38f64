#pragma once

#include <cstdint>
#include <string_view>

namespace quorvel::scan {

// Line, longest-line and character counts of a text by the line model: an empty text has
// no lines; otherwise one line more than it has line feeds. Lengths are in scalar values
// and leave the line feeds out.
struct TextMeasure {
  std::uint64_t line_count = 0;
  std::uint64_t max_line_len = 0;
  std::uint64_t total_chars = 0;

  friend bool operator==(const TextMeasure&, const TextMeasure&) = default;
};

// Measures the text that `bytes` decode to, in one pass and without building it: every
// maximal ill-formed subpart counts as the one U+FFFD it becomes. `well_formed`, when
// given, learns whether `bytes` were valid UTF-8 (and so are that text themselves).
TextMeasure measure_decoded(std::string_view bytes, bool* well_formed = nullptr);

// The same, one character at a time: the portable way, which is all of measure_decoded
// where the sixteen-byte path is not built. Public so that the two can be held against
// each other.
TextMeasure measure_decoded_by_steps(std::string_view bytes, bool* well_formed = nullptr);

}  // namespace quorvel::scan
