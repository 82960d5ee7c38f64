#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "util/assert.hpp"
#include "util/error.hpp"
#include "util/parallel.hpp"
#include "util/text_pieces.hpp"

namespace quorvel::report {

// A report written in parts side by side: `head(out)` writes what comes first and
// `part(out, i)` part i of `parts`, each called with a LengthCounter and then with a
// PlacedWriter, so the text is counted by the code that writes it, made in one
// allocation, and every part written straight into its place. A part that writes other
// than it counted fails the report rather than touch a byte outside its place.
template <class Head, class Part>
util::Result<std::string> write_in_parts(std::size_t parts, util::ThreadPool* pool,
                                         const Head& head, const Part& part) {
  std::vector<std::size_t> at(parts + 1, 0);
  util::LengthCounter heading;
  head(heading);
  at[0] = heading.length;
  const auto count = [&](std::size_t i) {
    util::LengthCounter size;
    part(size, i);
    at[i + 1] = size.length;
  };
  std::vector<char> filled(parts, 0);
  std::string text;
  const auto write = [&](std::size_t i) {
    util::PlacedWriter out{text.data() + at[i], text.data() + at[i + 1]};
    part(out, i);
    filled[i] = out.filled() ? 1 : 0;
  };
  if (pool != nullptr && parts > 1) {
    util::parallel_for(*pool, parts, count);
  } else {
    for (std::size_t i = 0; i < parts; ++i) count(i);
  }
  for (std::size_t i = 0; i < parts; ++i) at[i + 1] += at[i];
  text.reserve(at[parts]);
  if (pool != nullptr) util::make_present(*pool, text.data(), at[parts]);
  text.resize(at[parts]);
  util::PlacedWriter start{text.data(), text.data() + at[0]};
  head(start);
  if (pool != nullptr && parts > 1) {
    util::parallel_for(*pool, parts, write);
  } else {
    for (std::size_t i = 0; i < parts; ++i) write(i);
  }
  const bool whole =
      start.filled() && std::all_of(filled.begin(), filled.end(), [](char f) { return f != 0; });
  QUORVEL_ASSERT(whole);
  if (!whole) return util::Error("a report's parts were not written as they were counted");
  return text;
}

}  // namespace quorvel::report
