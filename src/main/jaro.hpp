#pragma once

#include <span>
#include <string_view>

namespace quorvel::cli {

// Jaro similarity of two UTF-8 texts, compared by Unicode scalar values: 1 for equal
// texts (two empty ones included), 0 when either is empty or nothing matches.
double jaro_similarity(std::string_view a, std::string_view b);

// The candidate most similar to `word` when its similarity is above 0.7, the first of
// equally similar ones; empty when none is similar enough.
std::string_view most_similar(std::string_view word, std::span<const std::string_view> candidates);

}  // namespace quorvel::cli
