// libFuzzer entry point; the properties live in check_tree.hpp, shared with the replay test.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "check_tree.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (const auto broken = quorvel::fuzz::check_tree({data, size})) {
    std::fprintf(stderr, "property broken: %s\n", broken->c_str());
    std::abort();
  }
  return 0;
}
