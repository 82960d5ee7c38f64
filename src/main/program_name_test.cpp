#include "main/program_name.hpp"

#include <gtest/gtest.h>

namespace quorvel::cli {
namespace {

TEST(ProgramNameTest, TakesTheLastComponentOfTheFirstWord) {
  struct Case {
    const char* argv0;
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
      {"C:\\tools\\quorvel.exe", "C:\\tools\\quorvel.exe"},  // no separator on this platform
      {"/opt/\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      // Nothing usable, or not valid UTF-8: the command's own name.
      {"", "quorvel"},
      {"/", "quorvel"},
      {".", "quorvel"},
      {"bin/..", "quorvel"},
      {"/usr/bin/q\xFF", "quorvel"},
      {nullptr, "quorvel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv0 == nullptr ? "(null)" : c.argv0);
    EXPECT_EQ(program_name(c.argv0), c.name);
  }
}

}  // namespace
}  // namespace quorvel::cli
