/*
 * Checks that a system error's text is the system's wording followed by its number. One case takes
 * the text from a real failed open, reads the code back out of it and rebuilds the same text from
 * that code; the others start from given codes or from a plain message.
 */
#include "platform/os_error.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/fs.hpp"

namespace quorvel::platform {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

TEST(OsErrorTest, IsTheSystemsMessageAndTheCode) {
  const util::Result<Handle> missing = open_file(from_text("/nonexistent-quorvel/x"));
  ASSERT_FALSE(missing.has_value());
  const std::string& text = missing.error().message();
  // The system's message comes first, then the code; the message is the system's own.
  EXPECT_THAT(text, EndsWith(")"));
  const std::size_t suffix = text.rfind(" (os error ");
  ASSERT_NE(suffix, std::string::npos) << text;
  EXPECT_GT(suffix, 0u) << text;
  // The suffix searched for is 11 characters long, so the number starts right after it, and stoi
  // stops at the closing parenthesis.
  const int code = std::stoi(text.substr(suffix + 11));
  EXPECT_EQ(OsError(code).text(), text);
  EXPECT_EQ(os_error(code).message(), text);
  EXPECT_TRUE(os_error(code).causes().empty());
}

#if !defined(_WIN32)
TEST(OsErrorTest, FormatsKnownAndUnknownCodes) {
  EXPECT_EQ(OsError(2).text(), "No such file or directory (os error 2)");
  EXPECT_EQ(OsError(13).text(), "Permission denied (os error 13)");
  EXPECT_EQ(OsError(36).text(), "File name too long (os error 36)");
  EXPECT_THAT(OsError(99999).text(), EndsWith(" (os error 99999)"));
  // With no wording for the code, the number stands in the message as well as in the suffix.
  EXPECT_THAT(OsError(99999).text(), HasSubstr("99999 (os error"));
}
#endif

TEST(OsErrorTest, AnErrorWithoutACodeKeepsItsShortText) {
  EXPECT_EQ(io_error("out of memory").message(), "out of memory");
}

}  // namespace
}  // namespace quorvel::platform
