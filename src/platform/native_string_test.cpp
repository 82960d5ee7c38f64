/*
 * Pins the conversions between native strings and UTF-8 text on both kinds of system. native()
 * builds cases from raw units or bytes, so ill-formed input can be spelled out, and to_text and
 * exact_utf8 are checked on each. The later tests start from text and go through from_text first.
 * The platforms share the checks and differ in native(), the case tables and the expected native
 * values.
 */
#include "platform/native_string.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvel::platform {
namespace {

constexpr std::string_view k_fffd = "\xEF\xBF\xBD";

#if defined(_WIN32)
// UTF-16 units, which need not be paired.
NativeString native(std::initializer_list<unsigned> units) {
  NativeString out;
  for (const unsigned u : units) out.push_back(static_cast<wchar_t>(u));
  return out;
}
#else
// Bytes, which need not be UTF-8.
NativeString native(std::string_view bytes) {
  return NativeString(bytes);
}
#endif

TEST(NativeStringTest, ShowsEveryStringAsTextAndKeepsOnlyExactFormsExact) {
  struct Case {
    NativeString native;
    std::string text;                  // to_text
    std::optional<std::string> exact;  // exact_utf8
  };
  const std::string e_acute = "\xC3\xA9";
  const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E, beyond the BMP
  // The explicit length keeps the NUL and the b after it; a plain literal would end at the NUL.
  const std::string with_nul("a\0b", 3);
#if defined(_WIN32)
  // D834 DD1E is a pair and gives one character, but a low surrogate before a high one leaves both
  // unpaired and gives two U+FFFD.
  const Case cases[] = {
      {native({}), "", ""},
      {native({'a', '/', 'b'}), "a/b", "a/b"},
      {native({0xE9}), e_acute, e_acute},
      {native({0xD834, 0xDD1E}), clef, clef},
      {native({'x', 0xD834}), "x" + std::string(k_fffd), std::nullopt},  // lone high
      {native({0xDD1E, 'y'}), std::string(k_fffd) + "y", std::nullopt},  // lone low
      {native({0xDD1E, 0xD834}), std::string(k_fffd) + std::string(k_fffd), std::nullopt},
      {native({'a', 0, 'b'}), with_nul, std::nullopt},
  };
#else
  // C0 can never lead a sequence, so C0 AF is two pieces; ED allows only 80 to 9F next, so ED A0
  // 80 is three.
  const Case cases[] = {
      {native(""), "", ""},
      {native("a/b"), "a/b", "a/b"},
      {native(e_acute), e_acute, e_acute},
      {native(clef), clef, clef},
      {native("x\xFF"), "x" + std::string(k_fffd), std::nullopt},
      // One U+FFFD per maximal ill-formed subpart: a truncated sequence is one.
      {native("\xF0\x9D\x84z"), std::string(k_fffd) + "z", std::nullopt},
      {native("\xC0\xAF"), std::string(k_fffd) + std::string(k_fffd), std::nullopt},
      {native("\xED\xA0\x80"), std::string(k_fffd) + std::string(k_fffd) + std::string(k_fffd),
       std::nullopt},  // an encoded surrogate
      {native(with_nul), with_nul, std::nullopt},
  };
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_text(c.native), c.text);
    EXPECT_EQ(exact_utf8(c.native), c.exact);
  }
}

TEST(NativeStringTest, TextComesBackAsTheSameNativeString) {
  for (const std::string text : {"", "src", "dir/\xC3\xA9t\xC3\xA9", "\xF0\x9D\x84\x9E.txt"}) {
    SCOPED_TRACE(text);
    const NativeString converted = from_text(text);
    EXPECT_EQ(to_text(converted), text);
    EXPECT_EQ(exact_utf8(converted), text);
  }
}

TEST(NativeStringTest, InvalidTextBecomesNativeAsThisSystemHoldsIt) {
  // FF never occurs in UTF-8. Windows replaces it in from_text, POSIX only when to_text shows it,
  // so the text ends up the same.
  const NativeString converted = from_text("a\xFF");
#if defined(_WIN32)
  EXPECT_EQ(converted, native({'a', 0xFFFD}));
#else
  EXPECT_EQ(converted, native("a\xFF"));  // bytes stay bytes
#endif
  EXPECT_EQ(to_text(converted), "a" + std::string(k_fffd));
}

}  // namespace
}  // namespace quorvel::platform
