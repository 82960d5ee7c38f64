#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "scan/pool.hpp"
#include "util/text_pieces.hpp"

namespace quorvel::report {

// A report written in parts side by side: `head(out)` writes what comes first and
// `part(out, i)` part i of `parts`, each called with a LengthCounter and then with a
// PlacedWriter, so the text is counted by the code that writes it, made in one
// allocation, and every part written straight into its place.
template <class Head, class Part>
std::string write_in_parts(std::size_t parts, std::size_t threads, const Head& head,
                           const Part& part) {
  std::vector<std::size_t> at(parts + 1, 0);
  util::LengthCounter heading;
  head(heading);
  at[0] = heading.length;
  scan::run_in_parallel(parts, threads, [&](std::size_t i) {
    util::LengthCounter size;
    part(size, i);
    at[i + 1] = size.length;
  });
  for (std::size_t i = 0; i < parts; ++i) at[i + 1] += at[i];
  std::string text;
  text.reserve(at[parts]);
  // Made present on every thread, not one page at a time on this one by the zero-filling
  // below: on a long text that was most of its cost.
  scan::make_present(text.data(), at[parts], threads);
  text.resize(at[parts]);
  util::PlacedWriter start{text.data()};
  head(start);
  scan::run_in_parallel(parts, threads, [&](std::size_t i) {
    util::PlacedWriter out{text.data() + at[i]};
    part(out, i);
  });
  return text;
}

}  // namespace quorvel::report
