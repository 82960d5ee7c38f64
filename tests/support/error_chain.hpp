#pragma once

#include <string>
#include <vector>

#include "util/error.hpp"

namespace quorvel::testing {

// Every message of `error`, outermost first, for comparing an error whole.
inline std::vector<std::string> chain_of(const util::Error& error) {
  std::vector<std::string> chain{error.message()};
  chain.insert(chain.end(), error.causes().begin(), error.causes().end());
  return chain;
}

}  // namespace quorvel::testing
