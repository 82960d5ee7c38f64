/*
 * Checks what is particular to Windows: UTF-16 conversion in both directions, splitting and
 * joining of paths, and the text of system errors. The conversion and splitting tests run tables
 * of cases, with the case's text in the trace so that a failure names its input. Ill-formed units
 * and bytes are written as numbers or escapes, because the exact count of replacements is part of
 * what is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/native_string.hpp"
#include "platform/os_error.hpp"
#include "platform/path.hpp"

namespace quorvel::platform {
namespace {

TEST(NativeStringWindowsTest, UnpairedSurrogatesBecomeTheReplacementCharacter) {
  struct Case {
    std::wstring native;
    std::string text;
    bool exact;
  };
  // In the last case the first high surrogate is followed by another high one and stands alone,
  // while the second still pairs with DE00.
  const Case cases[] = {
      {L"plain", "plain", true},
      {L"caf\u00E9 \u20AC", "caf\xC3\xA9 \xE2\x82\xAC", true},
      {std::wstring{L'a', wchar_t(0xD83D), wchar_t(0xDE00)}, "a\xF0\x9F\x98\x80", true},
      {std::wstring{L'a', wchar_t(0xD83D)}, "a\xEF\xBF\xBD", false},
      {std::wstring{wchar_t(0xDE00), L'b'},
       "\xEF\xBF\xBD"
       "b",
       false},
      {std::wstring{wchar_t(0xDE00), wchar_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD", false},
      {std::wstring{wchar_t(0xD83D), wchar_t(0xD83D), wchar_t(0xDE00)},
       "\xEF\xBF\xBD\xF0\x9F\x98\x80", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_text(c.native), c.text);
    EXPECT_EQ(exact_utf8(c.native).has_value(), c.exact);
    // Only exact forms can come back: U+FFFD no longer tells which surrogate it replaced.
    if (c.exact) {
      EXPECT_EQ(from_text(c.text), c.native);
    }
  }
  EXPECT_FALSE(exact_utf8(std::wstring(L"a\0b", 3)).has_value());
}

TEST(NativeStringWindowsTest, InvalidUtf8BecomesOneReplacementPerIllFormedPiece) {
  const std::wstring r(1, wchar_t(0xFFFD));
  // The literal is split because the hex escape would take the b as another digit.
  EXPECT_EQ(from_text("a\xFF"
                      "b"),
            L"a" + r + L"b");
  EXPECT_EQ(from_text("\xC0\x80"), r + r);
  EXPECT_EQ(from_text("\xF0\x9F\x98"), r);
  EXPECT_EQ(from_text("\xED\xA0\x80"), r + r + r);  // an encoded surrogate is no scalar value
  // The highest code point, 10FFFF: less 10000 it is FFFFF, so both halves carry 3FF.
  EXPECT_EQ(from_text("\xF4\x8F\xBF\xBF"), (std::wstring{wchar_t(0xDBFF), wchar_t(0xDFFF)}));
}

TEST(PathWindowsTest, SplitsRootsOfEveryFormAndBothSeparators) {
  struct Case {
    std::wstring path;
    std::wstring root;
    std::vector<std::wstring> names;
  };
  // Doubled and trailing separators add no empty name, ".." is kept as a name, and C:rel has the
  // root C: without a separator.
  const Case cases[] = {
      {L"\\\\?\\C:\\src\\a.txt", L"\\\\?\\C:\\", {L"src", L"a.txt"}},
      {L"\\\\?\\C:\\", L"\\\\?\\C:\\", {}},
      {L"\\\\?\\UNC\\server\\share\\dir", L"\\\\?\\UNC\\server\\share\\", {L"dir"}},
      {L"\\\\server\\share\\d\\f", L"\\\\server\\share\\", {L"d", L"f"}},
      {L"C:\\x\\\\y\\", L"C:\\", {L"x", L"y"}},
      {L"C:rel", L"C:", {L"rel"}},
      {L"\\top", L"\\", {L"top"}},
      {L"a/b\\..\\.c", L"", {L"a", L"b", L"..", L".c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_text(c.path));
    const PathParts parts = split_path(c.path);
    EXPECT_EQ(parts.root, c.root);
    EXPECT_EQ(std::vector<std::wstring>(parts.names.begin(), parts.names.end()), c.names);
  }
}

TEST(PathWindowsTest, JoinsNamesWithOneBackslash) {
  // The root already ends in a backslash, so only the second append has to add one.
  NativeString path = L"\\\\?\\C:\\";
  append_name(path, L"dir");
  append_name(path, L"f.txt");
  EXPECT_EQ(path, L"\\\\?\\C:\\dir\\f.txt");
  EXPECT_EQ(k_separator, L'\\');
  EXPECT_TRUE(is_separator(L'/'));
}

TEST(OsErrorWindowsTest, SystemMessageWithoutItsLineBreakAndTheCode) {
  // The wording depends on the system's language, so only its shape is checked: a message that is
  // neither empty nor the fallback, then the code.
  const std::string text = OsError(2).text();
  EXPECT_TRUE(text.ends_with(" (os error 2)")) << text;
  EXPECT_GT(text.size(), std::string(" (os error 2)").size());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_NE(text.rfind("Unknown error", 0), 0u) << text;
  EXPECT_EQ(OsError(0x3FFFFFFF).text(), "Unknown error 1073741823 (os error 1073741823)");
}

}  // namespace
}  // namespace quorvel::platform
