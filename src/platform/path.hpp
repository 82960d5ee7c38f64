#pragma once

#include <vector>

#include "platform/native_string.hpp"

namespace quorvel::platform {

// The separator this system puts between the names of a path.
#if defined(_WIN32)
inline constexpr NativeChar k_separator = L'\\';
#else
inline constexpr NativeChar k_separator = '/';
#endif

// Whether the unit separates names in a path here ('/' on POSIX; '\' and '/' on Windows).
bool is_separator(NativeChar c);

// Appends `name` to the walked path `path`, with one separator between them unless
// `path` already ends in one (a root such as "/" or "\\?\C:\").
void append_name(NativeString& path, NativeStringView name);

// A path taken apart: the root that makes it absolute, then the names below it.
struct PathParts {
  // The root and any prefix, separators included: "/" on POSIX; "C:\", "\\?\C:\",
  // "\\server\share\" or "\\?\UNC\server\share\" on Windows. Empty for a relative path.
  NativeStringView root;
  // Every name after the root in order, "." and ".." among them; empty pieces between
  // repeated separators are left out.
  std::vector<NativeStringView> names;
};

// Splits `path` by this system's rules; the views point into `path`.
PathParts split_path(NativeStringView path);

}  // namespace quorvel::platform
