/*
 * Pins the exact report text for zero, one and several causes, for line feeds inside messages and
 * for two-digit cause numbers. Errors are built from the inside out: each wrap adds an outer
 * message, and the previous one becomes the first cause.
 */
#include "main/error_report.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::cli {
namespace {

TEST(ErrorReportTest, LaysOutCausesByTheirCount) {
  struct Case {
    const char* what;
    util::Error error;
    const char* expected;
  };
  const Case cases[] = {
      {"no cause", util::Error("--db is required when using --format sqlite"),
       "Error: --db is required when using --format sqlite\n"},
      {"one cause is not numbered; its continuation lines get four spaces",
       util::Error("first\nsecond").wrap("failed writing x"),
       "Error: failed writing x\n\nCaused by:\n    first\n    second\n"},
      {"two or more causes are numbered in five columns; continuations get seven spaces",
       util::Error("leaf\nmore").wrap("middle").wrap("top"),
       "Error: top\n\nCaused by:\n    0: middle\n    1: leaf\n       more\n"},
      {"the outermost message keeps its own line feeds", util::Error("a\nb"), "Error: a\nb\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(format_error_report(c.error), c.expected);
  }
}

TEST(ErrorReportTest, NumbersPastNineStayRightAligned) {
  util::Error error("cause 11");
  // Wrapping from 10 down to 0, and then with "top", puts "cause N" at index N.
  for (int i = 10; i >= 0; --i) error = std::move(error).wrap("cause " + std::to_string(i));
  const std::string report = format_error_report(std::move(error).wrap("top"));
  // In five columns 9 gets four leading spaces and 10 gets three.
  EXPECT_NE(report.find("\n    9: cause 9\n   10: cause 10\n   11: cause 11\n"), std::string::npos)
      << report;
}

}  // namespace
}  // namespace quorvel::cli
