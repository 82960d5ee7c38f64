/*
 * Checks the plain help screen against the expected one from the test support, the styled screen
 * against the same text once its styling is stripped, and the version line against its exact
 * wording.
 */
#include "main/help.hpp"

#include <gtest/gtest.h>

#include "support/expected_help.hpp"
#include "support/pty_run.hpp"

namespace quorvel::cli {
namespace {

std::string help_screen(std::string_view name) {
  return testing::expected_help_screen(name);
}

TEST(FormatHelpTest, WritesTheWholeScreen) {
  EXPECT_EQ(format_help("quorvel", false), help_screen("quorvel"));
}

TEST(FormatHelpTest, NamesTheProgramAsStartedOnlyInTheUsageLine) {
  // The last name is UTF-8 beyond ASCII and must come through unchanged.
  for (const std::string_view name : {"quorvel.exe", "q", "\xC3\xA9t\xC3\xA9"}) {
    SCOPED_TRACE(std::string(name));
    EXPECT_EQ(format_help(name, false), help_screen(name));
  }
}

TEST(FormatHelpTest, StyledScreenStripsToThePlainOne) {
  const std::string styled = format_help("quorvel", true);
  EXPECT_EQ(testing::strip_styling(styled), help_screen("quorvel"));
  // The stripped comparison would also pass with no styling at all, so these look for the escape
  // sequences themselves.
  EXPECT_NE(styled.find("\x1b[1;4mOptions:\x1b[0m\n"), std::string::npos);
  EXPECT_NE(styled.find("\x1b[1m--max-bytes\x1b[0m <MAX_BYTES>  Max"), std::string::npos);
}

TEST(VersionLineTest, AlwaysNamesTheCommand) {
  EXPECT_EQ(version_line(), "quorvel 0.1.0\n");
}

}  // namespace
}  // namespace quorvel::cli
