#include "platform/path.hpp"

namespace quorvel::platform {
namespace {

// The length of the prefix that makes `path` absolute: "\\?\C:\", "\\?\UNC\server\share\",
// "\\server\share\", "C:\"; a lone "\" (the current drive's root) or "C:" (a drive
// without its root) count as well, as they are not relative to the current directory
// alone.
std::size_t root_length(NativeStringView path) {
  auto sep_at = [&](std::size_t i) { return i < path.size() && is_separator(path[i]); };
  auto drive_at = [&](std::size_t i) {
    return i + 1 < path.size() && path[i + 1] == L':' &&
           ((path[i] >= L'A' && path[i] <= L'Z') || (path[i] >= L'a' && path[i] <= L'z'));
  };
  // Skips one name and the separators after it, as in "server\" or "share\".
  auto skip_name = [&](std::size_t i) {
    while (i < path.size() && !is_separator(path[i])) ++i;
    while (sep_at(i)) ++i;
    return i;
  };
  if (sep_at(0) && sep_at(1)) {
    const bool device = path.size() > 3 && (path[2] == L'?' || path[2] == L'.') && sep_at(3);
    if (!device) return skip_name(skip_name(2));  // \\server\share\ .
    std::size_t at = 4;
    if (drive_at(at)) return sep_at(at + 2) ? at + 3 : at + 2;
    const NativeStringView rest = path.substr(at);
    if (rest.size() >= 3 && (rest[0] == L'U' || rest[0] == L'u') &&
        (rest[1] == L'N' || rest[1] == L'n') && (rest[2] == L'C' || rest[2] == L'c') &&
        (rest.size() == 3 || is_separator(rest[3])))
      return skip_name(skip_name(skip_name(at)));  // UNC\server\share\ .
    return skip_name(at);                          // \\?\Volume{...}\ and other device names
  }
  if (drive_at(0)) return sep_at(2) ? 3 : 2;
  std::size_t at = 0;
  while (sep_at(at)) ++at;
  return at;
}

}  // namespace

bool is_separator(NativeChar c) {
  return c == L'\\' || c == L'/';
}

void append_name(NativeString& path, NativeStringView name) {
  if (path.empty() || !is_separator(path.back())) path.push_back(k_separator);
  path.append(name);
}

PathParts split_path(NativeStringView path) {
  PathParts parts;
  std::size_t at = root_length(path);
  parts.root = path.substr(0, at);
  while (at < path.size()) {
    std::size_t end = at;
    while (end < path.size() && !is_separator(path[end])) ++end;
    if (end > at) parts.names.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

}  // namespace quorvel::platform
