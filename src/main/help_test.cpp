#include "main/help.hpp"

#include <gtest/gtest.h>

#include "support/pty_run.hpp"

namespace quorvel::cli {
namespace {

std::string help_screen(std::string_view name) {
  return "Quorvel: tree + content exporter\n"
         "\n"
         "Usage: " +
         std::string(name) +
         " [OPTIONS] [PATH]\n"
         "\n"
         "Arguments:\n"
         "  [PATH]  Root path to scan [default: .]\n"
         "\n"
         "Options:\n"
         "      --all                    Include hidden files/folders\n"
         "      --depth <DEPTH>          Limit traversal depth\n"
         "      --head <HEAD>            Preview: first N lines [default: 0]\n"
         "      --tail <TAIL>            Preview: last N lines [default: 0]\n"
         "      --full                   Show full content\n"
         "      --format <FORMAT>        Output format [default: tree] [possible values: tree, "
         "text, csv, sqlite]\n"
         "      --out <OUT>              Write output to file\n"
         "      --db <DB>                SQLite database path (required for sqlite)\n"
         "      --max-bytes <MAX_BYTES>  Max bytes to read per file [default: 2000000]\n"
         "  -h, --help                   Print help\n"
         "  -V, --version                Print version\n";
}

TEST(FormatHelpTest, WritesTheWholeScreen) {
  EXPECT_EQ(format_help("quorvel", false), help_screen("quorvel"));
}

TEST(FormatHelpTest, NamesTheProgramAsStartedOnlyInTheUsageLine) {
  for (const std::string_view name : {"quorvel.exe", "q", "\xC3\xA9t\xC3\xA9"}) {
    SCOPED_TRACE(std::string(name));
    EXPECT_EQ(format_help(name, false), help_screen(name));
  }
}

TEST(FormatHelpTest, StyledScreenStripsToThePlainOne) {
  const std::string styled = format_help("quorvel", true);
  EXPECT_EQ(testing::strip_styling(styled), help_screen("quorvel"));
  EXPECT_NE(styled.find("\x1b[1;4mOptions:\x1b[0m\n"), std::string::npos);
  EXPECT_NE(styled.find("\x1b[1m--max-bytes\x1b[0m <MAX_BYTES>  Max"), std::string::npos);
}

TEST(VersionLineTest, AlwaysNamesTheCommand) {
  EXPECT_EQ(version_line(), "quorvel 0.1.0\n");
}

}  // namespace
}  // namespace quorvel::cli
