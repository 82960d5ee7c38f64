#pragma once

// The manual page and the query pack as an install under some prefix puts them: every
// mention of the default place of the query pack, and in the pack the repository's
// relative one, names the place it was installed in.

#include <string>
#include <string_view>

namespace quorvel::testing {

inline std::string replaced(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

inline std::string placed_page(const std::string& page, const std::string& queries) {
  return replaced(page, "/usr/local/share/quorvel/queries", queries);
}

inline std::string placed_query(const std::string& text, const std::string& queries) {
  return replaced(replaced(text, " (from the top of the repository):", ":"), "share/queries/",
                  queries + "/");
}

}  // namespace quorvel::testing
