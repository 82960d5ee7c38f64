#pragma once

#include <cstdint>
#include <optional>

#include "platform/native_string.hpp"
#include "scan/scan.hpp"

namespace quorvel::cli {

enum class OutputFormat : std::uint8_t { tree, text, csv, sqlite };

// The parsed command line; every field holds the given value or its default.
struct Args {
  platform::NativeString path = platform::from_text(".");
  bool include_hidden = false;         // --all
  std::optional<std::uint64_t> depth;  // --depth
  std::uint64_t head = 0;              // --head
  std::uint64_t tail = 0;              // --tail
  bool full = false;                   // --full
  OutputFormat format = OutputFormat::tree;
  std::optional<platform::NativeString> out;
  std::optional<platform::NativeString> db;
  std::uint64_t max_bytes = scan::k_default_max_bytes;  // --max-bytes
};

}  // namespace quorvel::cli
