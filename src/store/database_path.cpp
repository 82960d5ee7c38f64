#include "store/database_path.hpp"

namespace quorvel::store {
namespace {

constexpr std::string_view k_scheme = "file:";
constexpr std::string_view k_memory = ":memory:";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one part of a URI (the path, a key or a value) from `rest` up to the first of
// `stops` that is written literally, decoding %XX. A decoded NUL ends the text read; the
// bytes after it up to the next stop are skipped.
std::string take_part(std::string_view& rest, std::string_view stops) {
  std::string out;
  bool ended = false;
  while (!rest.empty() && stops.find(rest.front()) == std::string_view::npos) {
    char c = rest.front();
    rest.remove_prefix(1);
    if (c == '%' && rest.size() >= 2 && hex_value(rest[0]) >= 0 && hex_value(rest[1]) >= 0) {
      c = static_cast<char>(hex_value(rest[0]) * 16 + hex_value(rest[1]));
      rest.remove_prefix(2);
      if (c == '\0') ended = true;
    }
    if (!ended) out.push_back(c);
  }
  return out;
}

}  // namespace

std::optional<std::string> database_file_path(std::string_view name) {
  if (!name.starts_with(k_scheme)) {
    if (name.empty() || name == k_memory) return std::nullopt;
    return std::string(name);
  }
  std::string_view rest = name.substr(k_scheme.size());
  if (rest.starts_with("//")) {
    // The authority runs to the next "/"; only none or "localhost" is accepted.
    const std::size_t slash = rest.find('/', 2);
    const std::string_view authority =
        rest.substr(2, slash == std::string_view::npos ? std::string_view::npos : slash - 2);
    if (!authority.empty() && authority != "localhost") return std::nullopt;
    rest.remove_prefix(2 + authority.size());
  }
  // A fragment ends the URI wherever it begins.
  rest = rest.substr(0, rest.find('#'));
  std::string path = take_part(rest, "?");
  const bool no_path = path.empty() || path == k_memory;
  bool memory_mode = false;  // the last mode given decides
  bool memory_vfs = false;
  if (!rest.empty()) rest.remove_prefix(1);  // the "?"
  while (!rest.empty()) {
    const std::string key = take_part(rest, "=&");
    std::string value;
    if (!rest.empty() && rest.front() == '=') {
      rest.remove_prefix(1);
      value = take_part(rest, "&");
    }
    if (!rest.empty()) rest.remove_prefix(1);  // the "&"
    if (key == "mode") {
      if (value != "ro" && value != "rw" && value != "rwc" && value != "memory")
        return std::nullopt;
      memory_mode = value == "memory";
    } else if (key == "vfs") {
      memory_vfs = value == "memdb";
    }
  }
  if (no_path || memory_mode || memory_vfs) return std::nullopt;
  return path;
}

}  // namespace quorvel::store
