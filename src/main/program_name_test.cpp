#include "main/program_name.hpp"

#include <gtest/gtest.h>

#include "platform/path.hpp"

namespace quorvel::cli {
namespace {

TEST(ProgramNameTest, TakesTheLastComponentOfTheFirstWord) {
  // A backslash separates names only where the system says so.
  const bool backslash_separates = platform::is_separator(platform::NativeChar('\\'));
  struct Case {
    std::string_view argv0;
    std::string_view name;
  };
  const Case cases[] = {
      {"quorvel", "quorvel"},
      {"/usr/local/bin/quorvel", "quorvel"},
      {"./build/quorvel.exe", "quorvel.exe"},
      {"tools/qv", "qv"},
      {"dir/", "dir"},
      {"dir//", "dir"},
      {"bin/qv/.", "qv"},
      {"C:\\tools\\quorvel.exe", backslash_separates ? "quorvel.exe" : "C:\\tools\\quorvel.exe"},
      {"/opt/\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      // Nothing usable, or not valid UTF-8: the command's own name.
      {"", "quorvel"},
      {"/", "quorvel"},
      {".", "quorvel"},
      {"bin/..", "quorvel"},
      {"/usr/bin/q\xFF", "quorvel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv0);
    EXPECT_EQ(program_name(platform::from_text(c.argv0)), c.name);
  }
}

}  // namespace
}  // namespace quorvel::cli
