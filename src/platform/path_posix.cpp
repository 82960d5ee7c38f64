/*
 * Splits and joins paths on '/' alone; every leading slash goes into the root, so "//a" has the
 * root "//".
 */
#include "platform/path.hpp"

namespace quorvel::platform {

bool is_separator(NativeChar c) {
  return c == '/';
}

void append_name(NativeString& path, NativeStringView name) {
  // An empty path gets a slash too: appending "n" to it gives "/n", not "n".
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
}

PathParts split_path(NativeStringView path) {
  PathParts parts;
  std::size_t at = 0;
  while (at < path.size() && path[at] == '/') ++at;
  parts.root = path.substr(0, at);
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == NativeStringView::npos) end = path.size();
    if (end > at) parts.names.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

}  // namespace quorvel::platform
