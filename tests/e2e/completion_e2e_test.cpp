// The shell completions, loaded by each shell that is installed here and asked what it
// offers; and installed where each shell looks for them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_quorvel.hpp"
#include "support/temp_tree.hpp"
#include "support/test_db.hpp"

namespace quorvel::testing {
namespace {

using Words = std::vector<std::string>;

std::string source_path(const std::string& rel) {
  return std::string(QUORVEL_SOURCE_DIR) + "/" + rel;
}

Words sorted_lines(const std::string& text) {
  Words lines;
  std::stringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    if (!line.empty()) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Every long option of the help screen, and the short ones: a word of "-" or "--", a
// letter and lower-case letters or dashes, standing at the start, after a space or a comma.
Words options_of_the_help_screen() {
  const RunResult help = run_quorvel({"--help"});
  const std::string& text = help.out;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  std::set<std::string> found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '-' || (i != 0 && text[i - 1] != ' ' && text[i - 1] != ',')) continue;
    std::size_t end = i + 1;
    if (end < text.size() && text[end] == '-') ++end;
    if (end == text.size() || !letter(text[end])) continue;
    ++end;
    while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '-')) ++end;
    found.insert(text.substr(i, end - i));
    i = end - 1;
  }
  return {found.begin(), found.end()};
}

// A place to complete in: a directory, a file, and nothing else.
struct Place {
  TempTree tree;
  Place() { tree.dir("proj").file("file.txt", "x"); }
};

// One shell's way of asking for the completions of a command line, or why it cannot.
struct Shell {
  const char* name;
  const char* program;
  Words (*complete)(const Place& place, const std::string& line, const std::string& file);
  const char* file;  // in the source tree
};

// Test names and messages name the shell rather than its bytes.
void PrintTo(const Shell& shell, std::ostream* os) {
  *os << shell.name;
}

Words bash_complete(const Place& place, const std::string& line, const std::string& file) {
  // The words as bash hands them to the function, the last one being completed.
  const std::string script =
      "source \"$0\"; COMP_WORDS=($1 \"\"); "
      "[[ $1 == *' ' ]] || unset 'COMP_WORDS[-1]'; "
      "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _quorvel; "
      "printf '%s\\n' \"${COMPREPLY[@]}\"";
  const RunResult run =
      run_quorvel({"-c", script, file, line}, {.cwd = place.tree.root(), .program = "/bin/bash"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return sorted_lines(run.out);
}

Words zsh_complete(const Place& place, const std::string& line, const std::string& file) {
  const std::string dir = file.substr(0, file.rfind('/'));
  const RunResult run = run_quorvel(
      {source_path("tests/completion/zsh_complete.zsh"), line, dir, place.tree.path("zsh-hits")},
      {.cwd = place.tree.root(), .prefix = {"/usr/bin/timeout", "60"}, .program = "/usr/bin/zsh"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return sorted_lines(run.out);
}

Words fish_complete(const Place& place, const std::string& line, const std::string& file) {
  const RunResult run = run_quorvel(
      {"--no-config", "-c", "source $argv[1]; complete -C $argv[2]", file, line},
      {.cwd = place.tree.root(), .env = {{"HOME", place.tree.root()}}, .program = "/usr/bin/fish"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Each candidate, without the description fish puts after a tab.
  Words words;
  for (std::string w : sorted_lines(run.out)) words.push_back(w.substr(0, w.find('\t')));
  std::sort(words.begin(), words.end());
  return words;
}

const Shell k_shells[] = {
    {"bash", "/bin/bash", bash_complete, "completions/quorvel.bash"},
    {"zsh", "/usr/bin/zsh", zsh_complete, "completions/_quorvel"},
    {"fish", "/usr/bin/fish", fish_complete, "completions/quorvel.fish"},
};

class CompletionTest : public ::testing::TestWithParam<Shell> {
 protected:
  void SetUp() override {
    if (::access(GetParam().program, X_OK) != 0)
      GTEST_SKIP() << GetParam().name << " is not installed (Debian package " << GetParam().name
                   << ")";
  }
  Words complete(const std::string& line) {
    return GetParam().complete(place_, line, source_path(GetParam().file));
  }
  Place place_;
};

TEST_P(CompletionTest, OffersTheOptionsThatBeginAsTyped) {
  EXPECT_EQ(complete("quorvel --f"), (Words{"--format", "--full"}));
  Words long_options;
  for (const std::string& o : options_of_the_help_screen())
    if (o.rfind("--", 0) == 0) long_options.push_back(o);
  ASSERT_EQ(long_options.size(), 11U);
  EXPECT_EQ(complete("quorvel --"), long_options);
}

TEST_P(CompletionTest, OffersTheFourFormatsAfterFormat) {
  EXPECT_EQ(complete("quorvel --format "), (Words{"csv", "sqlite", "text", "tree"}));
}

TEST_P(CompletionTest, OffersFilesForOutAndDbAndDirectoriesForThePath) {
  const Words any_file = complete("quorvel --out ");
  EXPECT_THAT(any_file, ::testing::Contains("file.txt"));
  EXPECT_THAT(any_file, ::testing::Contains(::testing::StartsWith("proj")));
  EXPECT_THAT(complete("quorvel --db "), ::testing::Contains("file.txt"));
  const Words path = complete("quorvel ");
  EXPECT_THAT(path, ::testing::Contains(::testing::StartsWith("proj")));
  EXPECT_THAT(path, ::testing::Not(::testing::Contains("file.txt")));
}

INSTANTIATE_TEST_SUITE_P(Shells, CompletionTest, ::testing::ValuesIn(k_shells),
                         [](const auto& shell) { return std::string(shell.param.name); });

TEST(CompletionInstallTest, EachShellFindsItsFileBelowThePrefix) {
  const TempTree prefix;
  const RunResult run = run_quorvel({"--install", QUORVEL_BUILD_DIR, "--prefix", prefix.root()},
                                    {.program = QUORVEL_CMAKE_COMMAND});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(read_file(prefix.path("share/bash-completion/completions/quorvel")),
            read_file(source_path("completions/quorvel.bash")));
  EXPECT_EQ(read_file(prefix.path("share/zsh/site-functions/_quorvel")),
            read_file(source_path("completions/_quorvel")));
  EXPECT_EQ(read_file(prefix.path("share/fish/vendor_completions.d/quorvel.fish")),
            read_file(source_path("completions/quorvel.fish")));
  // Below /usr, Debian's zsh reads vendor-completions instead.
  const TempTree staging;
  const RunResult packaged =
      run_quorvel({"--install", QUORVEL_BUILD_DIR, "--prefix", "/usr"},
                  {.env = {{"DESTDIR", staging.root()}}, .program = QUORVEL_CMAKE_COMMAND});
  ASSERT_EQ(packaged.exit_code, 0) << packaged.out << packaged.err;
  EXPECT_EQ(read_file(staging.path("usr/share/zsh/vendor-completions/_quorvel")),
            read_file(source_path("completions/_quorvel")));
}

}  // namespace
}  // namespace quorvel::testing
