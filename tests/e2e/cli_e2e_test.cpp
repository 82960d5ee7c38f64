/*
 * Starts the command as a user would, with chosen argument words, program name, environment and
 * working directory, and compares its exit code and output streams with full expected texts. Help
 * and version requests must end with 0, usage errors with 2 and a failed scan with 1. One styling
 * table drives both the help screen on standard output and a usage error on standard error, each
 * checked through the same helper. Scans run in temporary trees, so a report or a stray output
 * file can be checked exactly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expected_help.hpp"
#include "support/files.hpp"
#include "support/pty_run.hpp"
#include "support/run_quorvel.hpp"
#include "support/temp_tree.hpp"

namespace quorvel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The error for the words a and b: a fills the single PATH slot and b is one too many. The usage
// line spells the name quorvel, so a run compared with this text must be started with that argv0.
const std::string k_second_positional =
    "error: unexpected argument 'b' found\n"
    "\n"
    "Usage: quorvel [OPTIONS] [PATH]\n"
    "\n"
    "For more information, try '--help'.\n";

// Brackets keep word borders and empty words visible in a failure trace: {"--out", "out.txt", ""}
// becomes "[--out] [out.txt] [] ".
std::string join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += "[" + w + "] ";
  return out;
}

TEST(HelpE2E, PrintsTheScreenAndExitsZeroWhateverFollowsOrPrecedes) {
  const TempTree tree;
  // Help wins over whatever comes later on the line: surplus paths, the unknown --bogus, or the x
  // bundled into -hx. The row with "missing" puts valid words before the flag instead.
  const std::vector<std::vector<std::string>> lines = {
      {"-h"},
      {"--help"},
      // A root that does not exist would fail the scan: exit 0 shows none ran.
      {"missing", "--all", "--depth", "2", "--out", "out.txt", "-h"},
      {"--help", "a", "b", "--bogus"},
      {"-hx"},
  };
  for (const auto& words : lines) {
    SCOPED_TRACE(join(words));
    const RunResult run = run_quorvel(words, {.cwd = tree.root(), .argv0 = "quorvel"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, expected_help_screen("quorvel"));
    EXPECT_EQ(run.err, "");
    // Only the row with --out could create this file. The rows share one tree, so a file left by
    // that row would fail the later rows too.
    EXPECT_FALSE(exists(tree.path("out.txt")));
  }
}

TEST(HelpE2E, UsageLineNamesTheProgramAsStarted) {
  struct Case {
    std::string argv0;
    std::string name;
  };
  // The expected name is the last path component with its extension kept, so "/opt/tools/bin/qv"
  // gives "qv" while "quorvel.exe" stays whole.
  const Case cases[] = {
      {"quorvel.exe", "quorvel.exe"},
      {"/opt/tools/bin/qv", "qv"},
      {"./quorvel", "quorvel"},
      {"/opt/q\xFF", "quorvel"},  // not valid UTF-8: the command's own name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv0);
    const RunResult run = run_quorvel({"--help"}, {.argv0 = c.argv0});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, expected_help_screen(c.name));
  }
}

TEST(VersionE2E, PrintsTheCommandNameWhateverTheProgramIsCalled) {
  // The list holds string literals; taking each as a std::string is what lets the trace below join
  // them with +.
  for (const std::string argv0 : {"quorvel", "/usr/local/bin/renamed-tool", "quorvel.exe"}) {
    for (const std::string flag : {"-V", "--version"}) {
      SCOPED_TRACE(argv0 + " " + flag);
      // A path stands before the flag and an unknown option after it; neither may turn the version
      // line into a scan or a usage error.
      const RunResult run = run_quorvel({"src", flag, "--bogus"}, {.argv0 = argv0});
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_EQ(run.out, "quorvel 0.1.0\n");
      EXPECT_EQ(run.err, "");
    }
  }
}

TEST(HelpE2E, AFailedWriteDoesNotChangeTheExitStatus) {
  for (const std::string flag : {"-h", "-V"}) {
    SCOPED_TRACE(flag);
    // On Linux every write to /dev/full fails with "no space left", so the text is lost while the
    // status must stay 0.
    const RunResult full = run_quorvel({flag}, {.stdout_path = "/dev/full"});
    EXPECT_EQ(full.exit_code, 0);
    EXPECT_EQ(full.err, "");
    // Writing to a pipe without a reader raises SIGPIPE, which ends a process by default. The
    // signal check below shows that the command did not die that way.
    const RunResult closed = run_quorvel({flag}, {.stdout_closed_pipe = true});
    EXPECT_EQ(closed.exit_code, 0);
    EXPECT_EQ(closed.signal, 0);
    EXPECT_EQ(closed.err, "");
  }
}

TEST(UsageErrorE2E, ExitsTwoWithTheMessageAndTouchesNothing) {
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  // Each row names out.txt, so the missing file at the end shows that no output was opened. The
  // row with -x before -h mirrors the help test: the first of the two decides, and here that is
  // the error.
  const Case cases[] = {
      {{"--out", "out.txt", "a", "b"}, k_second_positional},
      {{"--out", "out.txt", "--max_bytes", "10"},
       "error: unexpected argument '--max_bytes' found\n\n"
       "  tip: a similar argument exists: '--max-bytes'\n\n"
       "Usage: quorvel --out <OUT>\n\n"
       "For more information, try '--help'.\n"},
      {{"--out=out.txt", "--format", "txt"},
       "error: invalid value 'txt' for '--format <FORMAT>'\n"
       "  [possible values: tree, text, csv, sqlite]\n\n"
       "  tip: a similar value exists: 'text'\n\n"
       "For more information, try '--help'.\n"},
      {{"--out", "out.txt", "--all", "--all"},
       "error: the argument '--all' cannot be used multiple times\n\n"
       "Usage: quorvel [OPTIONS] [PATH]\n\n"
       "For more information, try '--help'.\n"},
      {{"--out", "out.txt", "--depth=-1"},
       "error: invalid value '-1' for '--depth <DEPTH>': invalid digit found in string\n\n"
       "For more information, try '--help'.\n"},
      {{"--out", "out.txt", "-x", "-h"},
       "error: unexpected argument '-x' found\n\n"
       "  tip: to pass '-x' as a value, use '-- -x'\n\n"
       "Usage: quorvel [OPTIONS] [PATH]\n\n"
       "For more information, try '--help'.\n"},
      {{"--out", "out.txt", ""},
       "error: a value is required for '[PATH]' but none was supplied\n\n"
       "For more information, try '--help'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.words));
    // A fresh tree for each row, so a file created by one cannot be blamed on another.
    const TempTree tree;
    const RunResult run = run_quorvel(c.words, {.cwd = tree.root(), .argv0 = "quorvel"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(exists(tree.path("out.txt")));
  }
}

TEST(UsageErrorE2E, UsageLineNamesTheProgramAsStarted) {
  // The directory part is dropped and the extension kept, the same naming as on the help screen.
  const RunResult run = run_quorvel({"a", "b"}, {.argv0 = "C/quorvel.exe"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err,
            "error: unexpected argument 'b' found\n\n"
            "Usage: quorvel.exe [OPTIONS] [PATH]\n\n"
            "For more information, try '--help'.\n");
}

TEST(ParsingE2E, PathsThatLookLikeOptionsArePassedAfterDashes) {
  const TempTree tree;
  // Directories only, so the reports show names and no counts.
  tree.dir("-odd-dir/sub").dir("-/inner");
  // Without the "--" the leading dash would make this word an option. A lone "-" needs no such
  // help and is taken as a path, as the second run shows.
  const RunResult odd = run_quorvel({"--", "-odd-dir"}, {.cwd = tree.root()});
  EXPECT_EQ(odd.exit_code, 0) << odd.err;
  EXPECT_EQ(odd.out, "TREE\n-odd-dir\n.\n\u2514\u2500\u2500 sub\n");
  const RunResult lone = run_quorvel({"-"}, {.cwd = tree.root()});
  EXPECT_EQ(lone.exit_code, 0) << lone.err;
  EXPECT_EQ(lone.out, "TREE\n-\n.\n\u2514\u2500\u2500 inner\n");
}

// The styling rules, each run with the parser's output on a terminal or a pipe. Every
// row is checked for both texts: the help screen (decided by standard output) and a
// usage error (decided by standard error).
struct StylingCase {
  const char* what;
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  // Applies to the stream under test: standard output for the help screen, standard error for the
  // usage error.
  bool on_terminal;
  bool styled;
};

// Read together, the rows give an order: a non-empty NO_COLOR turns styling off, then
// CLICOLOR_FORCE turns it on even for a pipe, then CLICOLOR=0 turns it off. After that a pipe
// stays plain, and a terminal is styled unless TERM is dumb with neither CLICOLOR=1 nor CI set.
const StylingCase k_styling_cases[] = {
    {"terminal", {{"TERM", "xterm-256color"}}, true, true},
    {"terminal without TERM", {}, true, true},
    {"not a terminal", {{"TERM", "xterm-256color"}}, false, false},
    {"NO_COLOR", {{"TERM", "xterm"}, {"NO_COLOR", "1"}}, true, false},
    {"empty NO_COLOR", {{"TERM", "xterm"}, {"NO_COLOR", ""}}, true, true},
    {"NO_COLOR beats CLICOLOR_FORCE", {{"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}}, true, false},
    {"CLICOLOR_FORCE on a pipe", {{"CLICOLOR_FORCE", "1"}}, false, true},
    {"CLICOLOR_FORCE beats CLICOLOR=0", {{"CLICOLOR_FORCE", "1"}, {"CLICOLOR", "0"}}, false, true},
    {"CLICOLOR=0", {{"TERM", "xterm"}, {"CLICOLOR", "0"}}, true, false},
    {"CLICOLOR=1 on a pipe", {{"TERM", "xterm"}, {"CLICOLOR", "1"}}, false, false},
    {"TERM=dumb", {{"TERM", "dumb"}}, true, false},
    {"TERM=dumb with CLICOLOR", {{"TERM", "dumb"}, {"CLICOLOR", "1"}}, true, true},
    {"TERM=dumb under CI", {{"TERM", "dumb"}, {"CI", "true"}}, true, true},
    {"TERM=dumb under CI on a pipe", {{"TERM", "dumb"}, {"CI", "true"}}, false, false},
    {"TERM=dumb, CLICOLOR=0 under CI",
     {{"TERM", "dumb"}, {"CLICOLOR", "0"}, {"CI", "1"}},
     true,
     false},
};

// The wording must match in both modes once styling is stripped. A styled text then needs at least
// one escape sequence, while a plain one must equal the expected bytes, so a single stray escape
// fails it.
void expect_styling(const std::string& got, const std::string& plain, bool styled) {
  EXPECT_EQ(strip_styling(got), plain);
  if (styled) {
    EXPECT_THAT(got, HasSubstr("\x1b["));
  } else {
    EXPECT_EQ(got, plain);
  }
}

TEST(StylingE2E, HelpScreenFollowsTheRulesForStandardOutput) {
  for (const StylingCase& c : k_styling_cases) {
    SCOPED_TRACE(c.what);
    const PtyRunResult run = run_quorvel_on_terminal(
        {"-h"}, {.env = c.env, .stdout_on_terminal = c.on_terminal, .argv0 = "quorvel"});
    EXPECT_EQ(run.exit_code, 0);
    // The text arrives in a different field depending on where the stream was sent, so the row
    // also picks which one to read.
    expect_styling(c.on_terminal ? run.terminal : run.out, expected_help_screen("quorvel"),
                   c.styled);
  }
}

TEST(StylingE2E, UsageErrorsFollowTheRulesForStandardError) {
  for (const StylingCase& c : k_styling_cases) {
    SCOPED_TRACE(c.what);
    const PtyRunResult run = run_quorvel_on_terminal(
        {"a", "b"}, {.env = c.env, .stderr_on_terminal = c.on_terminal, .argv0 = "quorvel"});
    EXPECT_EQ(run.exit_code, 2);
    expect_styling(c.on_terminal ? run.terminal : run.err, k_second_positional, c.styled);
  }
}

// One stream at a time is taken off the terminal while the other stays on it. Styling chosen by
// looking at the wrong stream would put escapes into the piped text and break the exact
// comparison.
TEST(StylingE2E, EachStreamIsDecidedByItself) {
  const PtyRunResult help = run_quorvel_on_terminal(
      {"-h"}, {.env = {{"TERM", "xterm"}}, .stdout_on_terminal = false, .argv0 = "quorvel"});
  EXPECT_EQ(help.out, expected_help_screen("quorvel"));
  EXPECT_EQ(help.terminal, "");
  const PtyRunResult error = run_quorvel_on_terminal(
      {"a", "b"}, {.env = {{"TERM", "xterm"}}, .stderr_on_terminal = false, .argv0 = "quorvel"});
  EXPECT_EQ(error.err, k_second_positional);
  EXPECT_EQ(error.terminal, "");
}

TEST(StylingE2E, VersionLineAndTheProgramsOwnOutputsAreNeverStyled) {
  // CLICOLOR_FORCE styles even a pipe in the table above, so plain text under this environment
  // comes from the output itself and not from the settings.
  const std::vector<std::pair<std::string, std::optional<std::string>>> env = {
      {"TERM", "xterm"}, {"CLICOLOR_FORCE", "1"}};
  const PtyRunResult version = run_quorvel_on_terminal({"-V"}, {.env = env});
  EXPECT_EQ(version.terminal, "quorvel 0.1.0\n");

  const TempTree tree;
  tree.dir("sub");
  const PtyRunResult report = run_quorvel_on_terminal({tree.root()}, {.env = env});
  EXPECT_EQ(report.exit_code, 0);
  EXPECT_THAT(report.terminal, HasSubstr("\u2514\u2500\u2500 sub\n"));
  EXPECT_THAT(report.terminal, Not(HasSubstr("\x1b")));

  // A root that does not exist is a failure of the scan, not of the command line, hence exit code
  // 1 rather than 2.
  const PtyRunResult failed = run_quorvel_on_terminal({tree.path("missing")}, {.env = env});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_THAT(failed.terminal, HasSubstr("Error: scan failed for path: "));
  EXPECT_THAT(failed.terminal, Not(HasSubstr("\x1b")));
}

}  // namespace
}  // namespace quorvel::testing
