#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::testing {

// Whether anything, a dangling link included, is at `path`.
bool exists(const std::string& path);

// The size the system reports for the object at `path` itself (links not followed), or
// UINT64_MAX when there is none.
std::uint64_t lstat_size(const std::string& path);

// lstat_size in decimal, as the reports write it; a missing object fails the test.
std::string size_of(const std::string& path);

// The names in a directory, in byte order; empty when it cannot be listed.
std::vector<std::string> names_in(const std::string& dir);

// The whole file's bytes; a file that cannot be opened fails the test and reads as empty.
std::string read_file(const std::string& path);

// The lines of `text`, without their line feeds; no empty line after a final line feed.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace quorvel::testing
