#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::util {

// Length of the valid UTF-8 prefix of `bytes`.
std::size_t valid_utf8_prefix(std::string_view bytes);

inline bool is_valid_utf8(std::string_view bytes) {
  return valid_utf8_prefix(bytes) == bytes.size();
}

// `bytes` with every maximal ill-formed subpart replaced by one U+FFFD, the
// substitution Unicode recommends; valid input comes back unchanged.
std::string lossy(std::string_view bytes);

// Replaces ill-formed subparts of `text` in place; a valid text is neither copied nor
// reallocated, which keeps the common case free.
void make_valid_utf8(std::string& text);

}  // namespace quorvel::util
