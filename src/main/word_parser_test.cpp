/*
 * Checks what parse_words makes of whole command lines, with one table for each kind of result:
 * filled Args, a help or version request, or a usage error. Rows are written as byte strings and
 * turned into native words by the local parse helper. Each call to parse_words starts a new
 * parser, so nothing accepted in one row reaches the next. The message text is not looked at here,
 * only the data it is built from.
 */
#include "main/word_parser.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace quorvel::cli {
namespace {

// The largest number an option can carry. Rows use it to show that --depth and --max-bytes keep it
// unchanged.
constexpr std::uint64_t k_u64_max = std::numeric_limits<std::uint64_t>::max();

// Takes the words without the program name, as parse_words does.
ParseOutcome parse(const std::vector<std::string>& words) {
  std::vector<platform::NativeString> native;
  for (const std::string& word : words) native.push_back(platform::from_text(word));
  // Made after native is complete, since each view refers to a string in that vector and adding
  // more could move them.
  const std::vector<platform::NativeStringView> views(native.begin(), native.end());
  return parse_words(views);
}

// Keeps "not given" apart from "given": an absent text stays absent, so an expected --out that is
// missing never compares equal to a path.
std::optional<platform::NativeString> native(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return platform::from_text(*text);
}

// The brackets show where words begin and end, so {""} reads "[] " while an empty command line
// reads as nothing.
std::string describe(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += "[" + w + "] ";
  return out;
}

// The fields of Args a case expects to differ from the defaults.
struct Expected {
  // These initial values repeat the defaults of Args and must follow them when they change. Rows
  // name fields with designated initializers, which C++ accepts only in declaration order, so
  // moving a field here can stop the tables from compiling.
  std::string path = ".";
  bool include_hidden = false;
  // Optional because 0 is a real value: "--depth 0" must hold 0, and no --depth must hold nothing.
  std::optional<std::uint64_t> depth{};
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  bool full = false;
  OutputFormat format = OutputFormat::tree;
  std::optional<std::string> out{};
  std::optional<std::string> db{};
  // "--max-bytes=0" must give 0 and not fall back to this default.
  std::uint64_t max_bytes = 2000000;
};

// Compares all ten fields, so a row that names one of them also proves that the other nine kept
// their defaults.
void expect_args(const ParseOutcome& outcome, const Expected& want) {
  // Guards the std::get below, which would throw on another outcome. The printed index tells which
  // one came: 1 for help, 2 for version, 3 for a usage error. A failure here leaves only this
  // helper, and the caller goes on with its next row.
  ASSERT_TRUE(std::holds_alternative<Args>(outcome)) << "outcome index " << outcome.index();
  const Args& got = std::get<Args>(outcome);
  EXPECT_EQ(got.path, platform::from_text(want.path));
  EXPECT_EQ(got.include_hidden, want.include_hidden);
  EXPECT_EQ(got.depth, want.depth);
  EXPECT_EQ(got.head, want.head);
  EXPECT_EQ(got.tail, want.tail);
  EXPECT_EQ(got.full, want.full);
  EXPECT_EQ(got.format, want.format);
  // Paths are compared in native form, so bytes that are not UTF-8 have to survive the parser
  // unchanged.
  EXPECT_EQ(got.out, native(want.out));
  EXPECT_EQ(got.db, native(want.db));
  EXPECT_EQ(got.max_bytes, want.max_bytes);
}

TEST(ParseWordsTest, FillsArgsFromEveryAcceptedSpelling) {
  struct Case {
    std::vector<std::string> words;
    Expected want;
  };
  // Several rows mark where a dash stops meaning an option. After the first "--" even "-h" and a
  // second "--" are paths, a lone "-" is a value everywhere, and "--out=-x" works because the
  // value is in the same word. "--out=a=b" splits at the first "=" and keeps "a=b".
  const Case cases[] = {
      {{}, {}},
      {{"src"}, {.path = "src"}},
      {{"-"}, {.path = "-"}},
      {{"--", "-odd-dir"}, {.path = "-odd-dir"}},
      {{"--", "--"}, {.path = "--"}},
      {{"--", "-h"}, {.path = "-h"}},
      {{"--all", "--", "--full"}, {.path = "--full", .include_hidden = true}},
      {{"src", "--"}, {.path = "src"}},
      {{"--depth", "3"}, {.depth = 3}},
      {{"--depth=3"}, {.depth = 3}},
      {{"--depth=+3"}, {.depth = 3}},
      {{"--depth", "0"}, {.depth = 0}},
      {{"--depth", "18446744073709551615"}, {.depth = k_u64_max}},
      {{"--max-bytes", "18446744073709551615"}, {.max_bytes = k_u64_max}},
      {{"--max-bytes=0"}, {.max_bytes = 0}},
      {{"--head", "5", "--tail=007"}, {.head = 5, .tail = 7}},
      {{"--all", "--full"}, {.include_hidden = true, .full = true}},
      {{"--format", "tree"}, {.format = OutputFormat::tree}},
      {{"--format=text"}, {.format = OutputFormat::text}},
      {{"--format", "csv"}, {.format = OutputFormat::csv}},
      {{"--format", "sqlite", "--db", "runs.db"},
       {.format = OutputFormat::sqlite, .db = "runs.db"}},
      {{"--out", "-"}, {.out = "-"}},
      {{"--out=-x"}, {.out = "-x"}},
      {{"--out=a=b"}, {.out = "a=b"}},
      {{"--db", "file:x.db?mode=rwc"}, {.db = "file:x.db?mode=rwc"}},
      // Paths are bytes: what is not UTF-8 passes through untouched.
      {{"\xFF\xFEroot"}, {.path = "\xFF\xFEroot"}},
      {{"--out", "o\xFF"}, {.out = "o\xFF"}},
      {{"--db=d\xC0"}, {.db = "d\xC0"}},
      // Options may come before or after the positional, in any order.
      {{"src", "--all", "--depth", "1", "--format", "csv", "--out", "o.csv", "--max-bytes", "9"},
       {.path = "src",
        .include_hidden = true,
        .depth = 1,
        .format = OutputFormat::csv,
        .out = "o.csv",
        .max_bytes = 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.words));
    expect_args(parse(c.words), c.want);
  }
}

// Order decides: words behind a help or version request are never read, so "-h a b --bogus" is
// help, while a fault in front of it wins, as in "a b -h".
TEST(ParseWordsTest, HelpAndVersionActTheMomentTheyAreReached) {
  struct Case {
    std::vector<std::string> words;
    std::size_t outcome;  // index into ParseOutcome
  };
  // These indexes follow the order of the alternatives in ParseOutcome, with Args at 0, and must
  // change along with it.
  constexpr std::size_t help = 1;
  constexpr std::size_t version = 2;
  constexpr std::size_t usage_error = 3;
  // In a short group only the first letter counts: "-hx" is help although x is unknown, and "-xh"
  // is an error although h is known.
  const Case cases[] = {
      {{"-h"}, help},
      {{"--help"}, help},
      {{"-V"}, version},
      {{"--version"}, version},
      {{"src", "--all", "--depth", "2", "-h"}, help},
      {{"-h", "a", "b", "--bogus"}, help},
      {{"--version", "--depth=x"}, version},
      {{"-hx"}, help},
      {{"-Vh"}, version},
      {{"-hV"}, help},
      {{"--all", "--all=1", "-h"}, usage_error},
      {{"a", "b", "-h"}, usage_error},
      {{"--depth=x", "--help"}, usage_error},
      {{"-xh"}, usage_error},
      // Waiting for its value, --depth meets an option instead: that is the earlier fault.
      {{"--depth", "-h"}, usage_error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.words));
    // The index is enough here, since the two requests carry no data and the contents of errors
    // are compared in the next test.
    EXPECT_EQ(parse(c.words).index(), c.outcome);
  }
}

// Checks every field of the error, including the list of arguments taken before it, which the
// shortened usage lines are built from.
TEST(ParseWordsTest, ReportsTheFirstBadWordWithWhatCameBefore) {
  using K = UsageErrorKind;
  struct Case {
    std::vector<std::string> words;
    // Fields a row leaves out keep the defaults of UsageError, and these are expected too. Unknown
    // options, for example, must come with ArgId::path and an empty accepted list unless the row
    // says otherwise.
    UsageError want;
  };
  // An argument enters accepted only after its value was taken, in typed order. "--all src --depth
  // 2 --fromat=csv" gives all, path, depth, but "--all --max-bytes 18446744073709551616" gives
  // just all. Short options are cut by character, not by byte: "-\xC3\xA9h" reports both bytes of
  // the letter and leaves out the h. In "--=x" the name is empty, so the reported word is "--".
  const Case cases[] = {
      {{"--include-hidden"}, {.kind = K::unknown_long_option, .word = "--include-hidden"}},
      {{"--all", "src", "--depth", "2", "--fromat=csv"},
       {.kind = K::unknown_long_option,
        .word = "--fromat",
        .accepted = {ArgId::all, ArgId::path, ArgId::depth}}},
      {{"--\xFF"}, {.kind = K::unknown_long_option, .word = "--\xEF\xBF\xBD"}},
      {{"--=x"}, {.kind = K::unknown_long_option, .word = "--"}},
      {{"-x"}, {.kind = K::unknown_short_option, .word = "-x"}},
      {{"-1"}, {.kind = K::unknown_short_option, .word = "-1"}},
      {{"-xh"}, {.kind = K::unknown_short_option, .word = "-x"}},
      {{"-\xC3\xA9h"}, {.kind = K::unknown_short_option, .word = "-\xC3\xA9"}},
      {{"-\xFFh"}, {.kind = K::unknown_short_option, .word = "-\xEF\xBF\xBD"}},
      {{"a", "b"}, {.kind = K::unexpected_positional, .word = "b", .accepted = {ArgId::path}}},
      {{"a", ""}, {.kind = K::unexpected_positional, .word = "", .accepted = {ArgId::path}}},
      {{"-", "-"}, {.kind = K::unexpected_positional, .word = "-", .accepted = {ArgId::path}}},
      {{"a", "--", "b"},
       {.kind = K::unexpected_positional, .word = "b", .accepted = {ArgId::path}}},
      {{"x", "b\xFF"},
       {.kind = K::unexpected_positional, .word = "b\xEF\xBF\xBD", .accepted = {ArgId::path}}},
      {{"--all=yes"}, {.kind = K::flag_with_value, .argument = ArgId::all, .word = "yes"}},
      {{"--full="}, {.kind = K::flag_with_value, .argument = ArgId::full, .word = ""}},
      {{"--help=me"}, {.kind = K::flag_with_value, .argument = ArgId::help, .word = "me"}},
      {{"--all", "--all=yes"},
       {.kind = K::flag_with_value,
        .argument = ArgId::all,
        .word = "yes",
        .accepted = {ArgId::all}}},
      {{"--all", "--all"},
       {.kind = K::repeated_argument, .argument = ArgId::all, .accepted = {ArgId::all}}},
      {{"--full", "--full"},
       {.kind = K::repeated_argument, .argument = ArgId::full, .accepted = {ArgId::full}}},
      {{"--depth", "1", "--depth", "2"},
       {.kind = K::repeated_argument, .argument = ArgId::depth, .accepted = {ArgId::depth}}},
      // The repeat is met before the bad value behind it.
      {{"--depth=1", "--depth=x"},
       {.kind = K::repeated_argument, .argument = ArgId::depth, .accepted = {ArgId::depth}}},
      {{"--format", "csv", "--format"},
       {.kind = K::repeated_argument, .argument = ArgId::format, .accepted = {ArgId::format}}},
      {{""}, {.kind = K::missing_value, .argument = ArgId::path}},
      {{"--", ""}, {.kind = K::missing_value, .argument = ArgId::path}},
      {{"--depth"}, {.kind = K::missing_value, .argument = ArgId::depth}},
      {{"--format"}, {.kind = K::missing_value, .argument = ArgId::format}},
      {{"--format", ""}, {.kind = K::missing_value, .argument = ArgId::format}},
      {{"--out="}, {.kind = K::missing_value, .argument = ArgId::out}},
      {{"--db", ""}, {.kind = K::missing_value, .argument = ArgId::db}},
      // Waiting for its value, an option meets another option: that word is read in its
      // own right, and only when it is sound is the value reported missing.
      {{"--out", "--all"}, {.kind = K::missing_value, .argument = ArgId::out}},
      {{"--depth", "--"}, {.kind = K::missing_value, .argument = ArgId::depth}},
      {{"--depth", "--head=x"}, {.kind = K::missing_value, .argument = ArgId::depth}},
      {{"--depth", "--depth", "3"}, {.kind = K::missing_value, .argument = ArgId::depth}},
      {{"--all", "--depth", "--all"},
       {.kind = K::missing_value, .argument = ArgId::depth, .accepted = {ArgId::all}}},
      {{"--depth", "-V"}, {.kind = K::missing_value, .argument = ArgId::depth}},
      {{"--depth", "-1"}, {.kind = K::unknown_short_option, .word = "-1"}},
      {{"--depth", "--bogus"}, {.kind = K::unknown_long_option, .word = "--bogus"}},
      {{"--depth", "--full=1"}, {.kind = K::flag_with_value, .argument = ArgId::full, .word = "1"}},
      {{"--format", "txt"}, {.kind = K::invalid_format, .argument = ArgId::format, .word = "txt"}},
      {{"--format=TREE"}, {.kind = K::invalid_format, .argument = ArgId::format, .word = "TREE"}},
      {{"--format", "c\xFFv"},
       {.kind = K::invalid_format, .argument = ArgId::format, .word = "c\xEF\xBF\xBDv"}},
      {{"--depth=-1"},
       {.kind = K::invalid_number,
        .argument = ArgId::depth,
        .word = "-1",
        .number_error = NumberError::invalid_digit}},
      {{"--head", ""},
       {.kind = K::invalid_number, .argument = ArgId::head, .number_error = NumberError::empty}},
      {{"--tail="},
       {.kind = K::invalid_number, .argument = ArgId::tail, .number_error = NumberError::empty}},
      {{"--all", "--max-bytes", "18446744073709551616"},
       {.kind = K::invalid_number,
        .argument = ArgId::max_bytes,
        .word = "18446744073709551616",
        .number_error = NumberError::too_large,
        .accepted = {ArgId::all}}},
      {{"--depth", "1\xFF"}, {.kind = K::invalid_utf8, .argument = ArgId::depth}},
      {{"--max-bytes=\xC0\x80"}, {.kind = K::invalid_utf8, .argument = ArgId::max_bytes}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.words));
    const ParseOutcome got = parse(c.words);
    // Unlike the check in expect_args, this one stands in the test body, so a row with another
    // outcome ends the whole test.
    ASSERT_TRUE(std::holds_alternative<UsageError>(got)) << "outcome index " << got.index();
    // Refers into got, which is why the outcome is kept in a named variable.
    const UsageError& error = std::get<UsageError>(got);
    // Compared field by field, although UsageError has operator==, so that a failure shows which
    // field differs.
    EXPECT_EQ(error.kind, c.want.kind);
    EXPECT_EQ(error.argument, c.want.argument);
    // Empty for kinds that carry no word. That includes invalid_utf8, where the parser reports
    // only the option and not the bytes.
    EXPECT_EQ(error.word, c.want.word);
    // Only invalid_number sets this field; for other kinds the default, NumberError::empty, has to
    // be untouched.
    EXPECT_EQ(error.number_error, c.want.number_error);
    // Vector equality also compares order, so arguments recorded in another sequence fail.
    EXPECT_EQ(error.accepted, c.want.accepted);
  }
}

}  // namespace
}  // namespace quorvel::cli
