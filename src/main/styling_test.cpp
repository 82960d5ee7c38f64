/*
 * Checks the decision whether to style and the text builder that acts on it. The decision is
 * tested on hand-made environments, so the variables of the process running the tests have no
 * influence. The builder is tested for keeping the same visible characters with styling on and
 * off.
 */
#include "main/styling.hpp"

#include <gtest/gtest.h>

#include "support/pty_run.hpp"

namespace quorvel::cli {
namespace {

using Env = StylingEnvironment;

TEST(StylingEnabledTest, AppliesTheEnvironmentRulesInOrder) {
  struct Case {
    const char* what;
    Env env;
    bool styled;
  };
  // Fields left out of a case are unset, which differs from set but empty: an empty CLICOLOR or CI
  // still counts as present on a dumb terminal, while an empty NO_COLOR or CLICOLOR_FORCE is
  // ignored. Cases that set two conflicting variables pin the order of the rules. With CLICOLOR=0,
  // TERM=dumb and CI=true, for example, the CLICOLOR rule returns false before CI is looked at.
  const Case cases[] = {
      {"terminal, nothing set", {.is_terminal = true}, true},
      {"not a terminal, nothing set", {.term = "xterm"}, false},
      {"terminal with a TERM", {.term = "xterm-256color", .is_terminal = true}, true},
      {"NO_COLOR", {.no_color = "1", .term = "xterm", .is_terminal = true}, false},
      {"empty NO_COLOR counts as unset",
       {.no_color = "", .term = "xterm", .is_terminal = true},
       true},
      {"NO_COLOR wins over CLICOLOR_FORCE",
       {.no_color = "1", .clicolor_force = "1", .is_terminal = true},
       false},
      {"CLICOLOR_FORCE on a pipe", {.clicolor_force = "1"}, true},
      {"CLICOLOR_FORCE on a dumb pipe", {.clicolor_force = "yes", .term = "dumb"}, true},
      {"empty CLICOLOR_FORCE counts as unset", {.clicolor_force = ""}, false},
      {"CLICOLOR_FORCE wins over CLICOLOR=0", {.clicolor_force = "1", .clicolor = "0"}, true},
      {"CLICOLOR=0 on a terminal", {.clicolor = "0", .term = "xterm", .is_terminal = true}, false},
      {"CLICOLOR=0 beats CI on a dumb terminal",
       {.clicolor = "0", .term = "dumb", .ci = "true", .is_terminal = true},
       false},
      {"CLICOLOR=1 on a pipe", {.clicolor = "1", .term = "xterm"}, false},
      {"CI on a pipe", {.term = "xterm", .ci = "true"}, false},
      {"dumb terminal", {.term = "dumb", .is_terminal = true}, false},
      {"dumb terminal with CLICOLOR", {.clicolor = "1", .term = "dumb", .is_terminal = true}, true},
      {"dumb terminal with an empty CLICOLOR",
       {.clicolor = "", .term = "dumb", .is_terminal = true},
       true},
      {"dumb terminal under CI", {.term = "dumb", .ci = "true", .is_terminal = true}, true},
      {"dumb terminal under an empty CI", {.term = "dumb", .ci = "", .is_terminal = true}, true},
      {"empty TERM is not dumb", {.term = "", .is_terminal = true}, true},
      {"DUMB is not dumb", {.term = "DUMB", .is_terminal = true}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(styling_enabled(c.env), c.styled);
  }
}

TEST(StyledTextTest, StyledAndPlainTextsHoldTheSameCharacters) {
  for (const bool styled : {false, true}) {
    SCOPED_TRACE(styled);
    StyledText text(styled);
    text.styled(Style::error_label, "error:").plain(" x ").styled(Style::literal, "--all");
    // An empty part at the end must leave no trace in either mode.
    text.styled(Style::valid, "");
    EXPECT_EQ(testing::strip_styling(text.text()), "error: x --all");
    // Keeps the comparison above from passing for the wrong reason: the raw text must differ from
    // the bare characters when styled, and equal them when not.
    EXPECT_EQ(text.text() != "error: x --all", styled);
  }
}

// The raw text is compared here, because stripping the sequences would hide a pair written around
// nothing.
TEST(StyledTextTest, PutsNoSequencesAroundAnEmptyPart) {
  StyledText text(true);
  text.plain("'").styled(Style::invalid, "").plain("'");
  EXPECT_EQ(text.text(), "''");
}

}  // namespace
}  // namespace quorvel::cli
