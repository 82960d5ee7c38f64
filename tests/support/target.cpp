/*
 * Works out the texts, paths and sizes a test should expect, choosing by the file name of the
 * binary under test. Error texts go from a failure to a pair of codes, then to strerror in this
 * process or to a helper program run for the Windows build. The finished text is kept for the life
 * of the process.
 */
#include "support/target.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>

#include "support/run_quorvel.hpp"

namespace quorvel::testing {
namespace {

struct Codes {
  int posix;
  int windows;  // as Wine gives it: Windows' own code except where noted
};

Codes codes_of(OsFailure failure) {
  switch (failure) {
    case OsFailure::missing_file:
      return {ENOENT, 2};  // ERROR_FILE_NOT_FOUND
    case OsFailure::missing_directory:
      return {ENOENT, 3};  // ERROR_PATH_NOT_FOUND
    case OsFailure::closed_pipe:
      return {EPIPE, 233};  // ERROR_PIPE_NOT_CONNECTED (Windows: ERROR_NO_DATA, 232)
    case OsFailure::device_full:
      return {ENOSPC, 112};  // ERROR_DISK_FULL
    case OsFailure::bad_handle:
      return {EBADF, 6};  // ERROR_INVALID_HANDLE
    case OsFailure::is_directory:
      return {EISDIR, 5};  // ERROR_ACCESS_DENIED
    case OsFailure::file_too_large:
      return {EFBIG, 223};  // ERROR_FILE_TOO_LARGE
  }
  throw std::logic_error("unknown failure");
}

// The Windows build's own text for a code, from a helper built beside it.
std::string windows_text(int code) {
  const std::string& binary = quorvel_binary();
  // The helper is looked for in the binary's own directory: "/b/quorvel.exe" gives
  // "/b/quorvel_os_message.exe". Without a slash, npos + 1 wraps to 0 and the bare helper name
  // remains.
  const std::string helper =
      binary.substr(0, binary.find_last_of('/') + 1) + "quorvel_os_message.exe";
  const Command runner = quorvel_command();
  RunOptions options{.program = helper};
  // When the command starts something other than the binary itself, the helper needs that same
  // launcher in front.
  if (runner.file != binary) options.prefix = {runner.file};
  const RunResult run = run_quorvel({std::to_string(code)}, options);
  if (run.exit_code != 0 || run.out.empty() || run.out.back() != '\n')
    throw std::runtime_error("no message from " + helper + ": " + run.err);
  return run.out.substr(0, run.out.size() - 1);
}

}  // namespace

bool windows_build() {
  const std::string& binary = quorvel_binary();
  // The length test comes first because size() - 4 would wrap around for a shorter name.
  return binary.size() >= 4 && binary.compare(binary.size() - 4, 4, ".exe") == 0;
}

std::string shown_abs_path(std::string_view path) {
  if (!windows_build()) return std::string(path);
  std::string out = "\\\\?\\Z:";
  for (const char c : path) out.push_back(c == '/' ? '\\' : c);
  return out;
}

std::string directory_size(const std::string& path) {
  if (windows_build()) return "0";
  struct stat st {};
  // lstat does not follow a symbolic link, so a link would give its own length.
  if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("lstat " + path);
  return std::to_string(st.st_size);
}

std::string console_text(std::string terminal) {
  if (!windows_build()) return terminal;
  for (const std::string_view added : {"\x1B[?25l", "\x1B[?25h"}) {
    for (std::size_t at; (at = terminal.find(added)) != std::string::npos;)
      terminal.erase(at, added.size());
  }
  // Only the carriage return goes, and the search restarts, so "a\r\r\n" ends as "a\n"; one
  // without a line feed after it stays.
  for (std::size_t at; (at = terminal.find("\r\n")) != std::string::npos;) terminal.erase(at, 1);
  return terminal;
}

std::string os_error_text(OsFailure failure) {
  static std::map<OsFailure, std::string> known;
  if (const auto it = known.find(failure); it != known.end()) return it->second;
  const Codes codes = codes_of(failure);
  std::string text = windows_build() ? windows_text(codes.windows)
                                     : std::string(std::strerror(codes.posix)) + " (os error " +
                                           std::to_string(codes.posix) + ")";
  // Stored only on success: if the lookup throws, the next call tries again.
  return known[failure] = text;
}

}  // namespace quorvel::testing
