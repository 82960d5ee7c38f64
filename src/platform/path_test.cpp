/*
 * Checks path splitting, joining and separators against tables of cases written as plain text.
 * Each case is converted to native form, passed through the function and converted back for
 * comparison, so the same checks serve both systems. Only the splitting table and the backslash
 * check differ by platform.
 */
#include "platform/path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::platform {
namespace {

std::vector<std::string> texts(const std::vector<NativeStringView>& names) {
  std::vector<std::string> out;
  for (const NativeStringView name : names) out.push_back(to_text(name));
  return out;
}

TEST(PathTest, SplitsARootAndItsNames) {
  struct Case {
    std::string path;
    std::string root;
    std::vector<std::string> names;
  };
#if defined(_WIN32)
  const Case cases[] = {
      {"\\\\?\\C:\\", "\\\\?\\C:\\", {}},
      {"\\\\?\\C:\\src\\.git\\x", "\\\\?\\C:\\", {"src", ".git", "x"}},
      {"\\\\?\\UNC\\server\\share\\d", "\\\\?\\UNC\\server\\share\\", {"d"}},
      {"C:\\a/b", "C:\\", {"a", "b"}},
      {"\\\\server\\share\\a", "\\\\server\\share\\", {"a"}},
      {"rel\\.\\..\\x", "", {"rel", ".", "..", "x"}},
      {"", "", {}},
  };
#else
  // In "/a//b/" neither the doubled slash nor the last one adds an empty name, while "." and ".."
  // are kept as they stand and not resolved.
  const Case cases[] = {
      {"/", "/", {}},
      {"/home/u/.config/p", "/", {"home", "u", ".config", "p"}},
      {"/a//b/", "/", {"a", "b"}},
      {"rel/./../x", "", {"rel", ".", "..", "x"}},
      {"a\\b", "", {"a\\b"}},  // a backslash is part of a name here
      {"", "", {}},
  };
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The parts are views into this string, so it must be a named variable that outlives them; a
    // temporary would leave them dangling.
    const NativeString path = from_text(c.path);
    const PathParts parts = split_path(path);
    EXPECT_EQ(to_text(parts.root), c.root);
    EXPECT_EQ(texts(parts.names), c.names);
  }
}

TEST(PathTest, AppendsANameWithOneSeparator) {
  const std::string sep = to_text(NativeStringView(&k_separator, 1));
  struct Case {
    std::string path;
    std::string joined;
  };
  // The second and third cases already end in a separator, the third being a bare root, and must
  // not gain another.
  const Case cases[] = {
      {"base", "base" + sep + "n"},
      {"base" + sep, "base" + sep + "n"},
      {sep, sep + "n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    NativeString path = from_text(c.path);
    append_name(path, from_text("n"));
    EXPECT_EQ(to_text(path), c.joined);
  }
}

TEST(PathTest, KnowsItsSeparators) {
  EXPECT_TRUE(is_separator(k_separator));
  EXPECT_TRUE(is_separator(NativeChar('/')));
  EXPECT_FALSE(is_separator(NativeChar('a')));
  EXPECT_FALSE(is_separator(NativeChar(':')));
#if defined(_WIN32)
  EXPECT_TRUE(is_separator(NativeChar('\\')));
#else
  EXPECT_FALSE(is_separator(NativeChar('\\')));
#endif
}

}  // namespace
}  // namespace quorvel::platform
