#pragma once

// What differs in the program's output when the binary under test is the Windows build
// (run here under Wine), so that the tests compute their expectations for the system the
// program runs on instead of copying one system's.

#include <string>
#include <string_view>

namespace quorvel::testing {

// Whether the binary under test is the Windows build.
bool windows_build();

// An absolute path of this machine as the program shows it once canonicalised: as it is
// here; for the Windows build, on the drive Wine maps "/" to, with the verbatim prefix
// and backslashes ("/tmp/a" is "\\?\Z:\tmp\a").
std::string shown_abs_path(std::string_view path);

// The size_bytes the program reports for a directory: its own length here, 0 on Windows.
std::string directory_size(const std::string& path);

// Failures of the operating system that the tests provoke, by what happened.
enum class OsFailure {
  missing_file,
  missing_directory,
  closed_pipe,
  device_full,
  bad_handle,
  is_directory,
  file_too_large
};

// The text the program shows for the failure: the system's own message for its code,
// then " (os error N)".
std::string os_error_text(OsFailure failure);

// What a terminal received from the program, without what Wine's console adds when the
// Windows build writes to it: the cursor hidden and shown around each write, and a
// carriage return before every line feed.
std::string console_text(std::string terminal);

}  // namespace quorvel::testing

// Ends a test that the Windows build cannot show here, with the reason.
#define QUORVEL_SKIP_FOR_WINDOWS_BUILD(reason)                  \
  do {                                                          \
    if (::quorvel::testing::windows_build())                    \
      GTEST_SKIP() << "Windows build under Wine: " << (reason); \
  } while (false)
