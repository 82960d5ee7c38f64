/*
 * Looks at files and text on behalf of the tests. A failed lookup shows as a plain result such as
 * false, UINT64_MAX or an empty list, while size_of and read_file also record a test failure.
 */
#include "support/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace quorvel::testing {

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::uint64_t lstat_size(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return UINT64_MAX;
  return static_cast<std::uint64_t>(st.st_size);
}

std::string size_of(const std::string& path) {
  const std::uint64_t size = lstat_size(path);
  // The failure is not fatal: the caller still gets a number, the decimal form of UINT64_MAX.
  EXPECT_NE(size, UINT64_MAX) << "nothing at " << path;
  return std::to_string(size);
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  // With an error code the iterator does not throw when the directory cannot be opened; it equals
  // the end and the loop is skipped.
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(dir, ec))
    names.push_back(item.path().filename().string());
  // Directories are listed in no fixed order.
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace quorvel::testing
