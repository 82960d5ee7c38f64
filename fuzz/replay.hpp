#pragma once

// Replays the checked-in inputs of one fuzz target (its seeds and every input that once
// broke it) through the same property check, inside the unit tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvel::fuzz {

// The source tree's fuzz directory, which the build names.
inline std::filesystem::path fuzz_directory() {
  return QUORVEL_FUZZ_DIR;
}

// Runs `check` on every file below fuzz/corpus/<target> and fuzz/regressions/<target>;
// returns how many inputs it replayed.
template <class Check>
std::size_t replay_inputs(const std::string& target, Check&& check) {
  std::size_t replayed = 0;
  for (const char* kind : {"corpus", "regressions"}) {
    const std::filesystem::path dir = fuzz_directory() / kind / target;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) continue;
    for (const auto& item : std::filesystem::directory_iterator(dir, ec)) {
      if (!item.is_regular_file() || item.path().filename().string().starts_with(".")) continue;
      std::ifstream in(item.path(), std::ios::binary);
      const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
      SCOPED_TRACE(item.path().string());
      const std::span<const std::uint8_t> input(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                bytes.size());
      const std::optional<std::string> broken = check(input);
      EXPECT_FALSE(broken.has_value()) << *broken;
      ++replayed;
    }
  }
  return replayed;
}

}  // namespace quorvel::fuzz
