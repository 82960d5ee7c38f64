// The installed layout, the manual page and the README's options table, checked against the
// built program's own help screen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/files.hpp"
#include "support/placed_texts.hpp"
#include "support/run_quorvel.hpp"
#include "support/temp_tree.hpp"

namespace quorvel::testing {
namespace {

namespace stdfs = std::filesystem;
using Option = std::pair<std::string, std::string>;  // display form, help text
using ::testing::HasSubstr;

std::string source_path(std::string_view rel) {
  return std::string(QUORVEL_SOURCE_DIR) + "/" + std::string(rel);
}

// "[PATH]" and every option line of the help screen: the display form, then the help text
// after the run of spaces that aligns the column.
std::vector<Option> help_screen_options() {
  const RunResult run = run_quorvel({"--help"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<Option> options;
  for (const std::string& line : lines_of(run.out)) {
    if (line.rfind("  ", 0) != 0) continue;
    const std::size_t start = line.find_first_not_of(' ');
    const std::size_t gap = line.find("  ", start);
    if (gap == std::string::npos) continue;
    options.emplace_back(line.substr(start, gap - start),
                         line.substr(line.find_first_not_of(' ', gap)));
  }
  return options;
}

// The words of a roff macro line, double quotes grouping and "\-" read as a hyphen.
std::vector<std::string> roff_words(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool in_word = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\' && i + 1 < line.size() && line[i + 1] == '-') {
      word += '-';
      ++i;
      in_word = true;
    } else if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// The tagged paragraphs of the page's OPTIONS section: the tag as it renders (".BI \-\-depth
// " DEPTH"" gives "--depth DEPTH") and the first line of the paragraph.
std::vector<Option> man_page_options() {
  const std::vector<std::string> lines = lines_of(read_file(source_path("doc/quorvel.1")));
  std::vector<Option> options;
  bool in_options = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(".SH", 0) == 0) in_options = lines[i] == ".SH OPTIONS";
    if (!in_options || lines[i] != ".TP" || i + 2 >= lines.size()) continue;
    const std::vector<std::string> words = roff_words(lines[i + 1]);
    if (words.empty()) continue;
    // Single-font macros join their words with spaces, alternating ones without.
    const bool alternating = words[0].size() == 3;
    std::string tag;
    for (std::size_t w = 1; w < words.size(); ++w)
      tag += (w > 1 && !alternating ? " " : "") + words[w];
    options.emplace_back(tag, lines[i + 2]);
  }
  return options;
}

// Rows of the README's options table: "| `--depth <DEPTH>` | Limit traversal depth |".
std::vector<Option> readme_options() {
  std::vector<Option> options;
  bool in_section = false;
  for (const std::string& line : lines_of(read_file(source_path("README.md")))) {
    if (line.rfind("## ", 0) == 0) in_section = line == "## Options";
    if (!in_section || line.rfind("| `", 0) != 0) continue;
    const std::size_t end = line.find("` |");
    const std::size_t last = line.rfind(" |");
    if (end == std::string::npos || last <= end + 3) continue;
    options.emplace_back(line.substr(3, end - 3), line.substr(end + 4, last - end - 4));
  }
  return options;
}

// The help screen writes a value name in angle brackets; the page sets it in italics.
std::string without_angle_brackets(std::string s) {
  std::string out;
  for (char c : s)
    if (c != '<' && c != '>') out += c;
  return out;
}

TEST(DocumentationTest, ManPageListsTheOptionsOfTheHelpScreen) {
  std::vector<Option> expected = help_screen_options();
  ASSERT_EQ(expected.size(), 12U) << "help screen not as expected";
  for (Option& option : expected) option.first = without_angle_brackets(option.first);
  EXPECT_EQ(man_page_options(), expected);
}

TEST(DocumentationTest, ReadmeOptionsTableMatchesTheHelpScreen) {
  const std::vector<Option> expected = help_screen_options();
  ASSERT_EQ(expected.size(), 12U) << "help screen not as expected";
  EXPECT_EQ(readme_options(), expected);
}

// The commands of the README's quick start, one per line of its first fenced block.
std::vector<std::string> quick_start_commands() {
  std::vector<std::string> commands;
  bool in_section = false;
  bool in_block = false;
  for (const std::string& line : lines_of(read_file(source_path("README.md")))) {
    if (line.rfind("## ", 0) == 0) in_section = line == "## Quick start";
    if (!in_section) continue;
    if (line.rfind("```", 0) == 0) {
      if (in_block) break;
      in_block = true;
    } else if (in_block) {
      commands.push_back(line);
    }
  }
  return commands;
}

TEST(DocumentationTest, CiSetsUpAndTestsAsTheQuickStartSays) {
  const std::vector<std::string> commands = quick_start_commands();
  ASSERT_EQ(commands.size(), 2U);
  // A fresh root has no sudo: the set-up must not need it to start.
  EXPECT_EQ(commands[0].rfind("scripts/install-prerequisites && ", 0), 0U) << commands[0];
  EXPECT_EQ(::access(source_path("scripts/install-prerequisites").c_str(), X_OK), 0);
  const std::vector<std::string> ci = lines_of(read_file(source_path(".ci/run")));
  EXPECT_THAT(ci, ::testing::Contains(commands[1]));
  EXPECT_THAT(ci, ::testing::Contains(::testing::StartsWith("scripts/install-prerequisites")));
}

TEST(DocumentationTest, ManPageFormatsWithoutWarnings) {
  const char* const groff = "/usr/bin/groff";
  if (::access(groff, X_OK) != 0)
    GTEST_SKIP() << "groff is not installed (Debian package groff-base)";
  const RunResult run =
      run_quorvel({"-ww", "-man", "-z", source_path("doc/quorvel.1")}, {.program = groff});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

TEST(DocumentationTest, InstallPutsTheProgramThePageAndTheQueriesInPlace) {
  const TempTree prefix;
  const RunResult run = run_quorvel({"--install", QUORVEL_BUILD_DIR, "--prefix", prefix.root()},
                                    {.program = QUORVEL_CMAKE_COMMAND});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;

  EXPECT_EQ(::access(prefix.path("bin/quorvel").c_str(), X_OK), 0) << "bin/quorvel missing";
  // The installed texts name the place the pack went to, not the default the sources name.
  const std::string queries = prefix.path("share/quorvel/queries");
  EXPECT_EQ(read_file(prefix.path("share/man/man1/quorvel.1")),
            placed_page(read_file(source_path("doc/quorvel.1")), queries));

  std::set<std::string> installed;
  for (const auto& e : stdfs::directory_iterator(queries))
    installed.insert(e.path().filename().string());
  std::set<std::string> shipped;
  for (const auto& e : stdfs::directory_iterator(source_path("share/queries")))
    if (e.path().extension() == ".sql") shipped.insert(e.path().filename().string());
  EXPECT_FALSE(shipped.empty());
  EXPECT_EQ(installed, shipped);
  for (const std::string& name : shipped) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read_file(queries + "/" + name),
              placed_query(read_file(source_path("share/queries/" + name)), queries));
  }

  const RunResult version = run_quorvel({"--version"}, {.program = prefix.path("bin/quorvel")});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "quorvel 0.1.0\n");

  // The installed header's command runs as written from anywhere.
  const TempTree elsewhere{{"proj/a.txt", "a\n"}};
  ASSERT_EQ(
      run_quorvel({"proj", "--format", "sqlite", "--db", "runs.db"}, {.cwd = elsewhere.root()})
          .exit_code,
      0);
  const std::string command = "sqlite3 runs.db < " + queries + "/runs.sql";
  EXPECT_THAT(read_file(queries + "/runs.sql"), HasSubstr("\n--   " + command + "\n"));
  const RunResult listed =
      run_quorvel({"-c", command}, {.cwd = elsewhere.root(), .program = "/bin/sh"});
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr("proj"));
}

}  // namespace
}  // namespace quorvel::testing
