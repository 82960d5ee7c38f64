#pragma once

// Helpers shared by the hostile-tree, fault and determinism tests.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_quorvel.hpp"

namespace quorvel::testing {

// Every run that could block is killed after this long, so a hang fails the test
// instead of stalling the suite.
inline std::vector<std::string> guarded(std::vector<std::string> inner = {}) {
  std::vector<std::string> words{"/usr/bin/timeout", "-s", "KILL", "120"};
  words.insert(words.end(), inner.begin(), inner.end());
  return words;
}

inline std::uint64_t lstat_size(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return UINT64_MAX;
  return static_cast<std::uint64_t>(st.st_size);
}

inline std::string size_of(const std::string& path) {
  return std::to_string(lstat_size(path));
}

inline std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Leaves a Unix socket file at `path` (nobody listens on it).
inline bool make_socket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

// The lines of a text, without their line feeds.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

inline constexpr const char* k_csv_header =
    "rel_path,kind,size_bytes,line_count,max_line_len,total_chars,is_binary,truncated,error\n";

inline constexpr const char* k_tee = "\u251C\u2500\u2500 ";
inline constexpr const char* k_elbow = "\u2514\u2500\u2500 ";
inline constexpr const char* k_pipe = "\u2502   ";

inline std::string tree_line(const std::string& prefix, bool last, const std::string& text) {
  return prefix + (last ? k_elbow : k_tee) + text + "\n";
}

// One block of the text report's files section.
inline std::string file_block(const std::string& rel_path, const std::string& meta,
                              const std::string& body) {
  return "==== PATH " + std::string(64, '=') + "\n" + rel_path + "\n---- CONTENT " +
         std::string(61, '-') + "\n[meta] " + meta + "\n\n" + body + "\n" + std::string(73, '=') +
         "\n\n";
}

}  // namespace quorvel::testing
