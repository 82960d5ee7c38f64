/*
 * Feeds whole command lines through the real parser and checks the text built from the UsageError
 * that comes back, so a change in the parser or in the formatter can fail a row here. One table
 * serves two tests: plain output must equal a row's message exactly, and styled output must equal
 * it once its sequences are stripped. A last test changes the program name. The errors are not
 * built by hand, which keeps the rows tied to what parse_words reports for those words.
 */
#include "main/usage_error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/word_parser.hpp"
#include "support/pty_run.hpp"

namespace quorvel::cli {
namespace {

// Must stay above k_cases, as must the two strings below: objects at namespace scope are
// initialized in order within a file, and the table joins these strings while it is being built.
// The leading line feed makes the blank line after the paragraph before it. This full line is
// expected even after accepted arguments in rows such as {"a", "b"} and {"--all", "-xh"}; only
// unknown long options and flags given a value have a shortened line in the table.
const std::string k_full_usage = "\nUsage: quorvel [OPTIONS] [PATH]\n";
// Closes the message of every row. It brings its own blank line, so the text before it ends in
// just one line feed.
const std::string k_more = "\nFor more information, try '--help'.\n";
// Has no leading line feed because it sits directly under the error line. It is expected for a
// missing --format value as well as for a wrong one, with the names in k_format_names order.
const std::string k_formats = "  [possible values: tree, text, csv, sqlite]\n";

// A row is one command line and its complete plain message. In a shortened usage line the order
// need not be the one typed: "src --all --depth 2 --fromat csv" expects "--all --depth <DEPTH>
// [PATH]", with the positional moved to the end.
struct Case {
  // The words after the program name. They are raw bytes, so a row can hold "\xFF", which the
  // message then shows as U+FFFD.
  std::vector<std::string> words;
  // Compared character for character, blank lines and the final line feed included, for a program
  // named "quorvel".
  std::string message;
};

// Every rule of the table, one or more command lines each, with the whole message.
const Case k_cases[] = {
    // Unknown long options: a tip naming a similar long name, or the one about "--".
    {{"--include-hidden"},
     "error: unexpected argument '--include-hidden' found\n\n"
     "  tip: to pass '--include-hidden' as a value, use '-- --include-hidden'\n" +
         k_full_usage + k_more},
    {{"--max_bytes", "10"},
     "error: unexpected argument '--max_bytes' found\n\n"
     "  tip: a similar argument exists: '--max-bytes'\n" +
         k_full_usage + k_more},
    {{"--fromat", "csv"},
     "error: unexpected argument '--fromat' found\n\n"
     "  tip: a similar argument exists: '--format'\n" +
         k_full_usage + k_more},
    {{"--fromat=csv"},
     "error: unexpected argument '--fromat' found\n\n"
     "  tip: a similar argument exists: '--format'\n" +
         k_full_usage + k_more},
    {{"--hepl"},
     "error: unexpected argument '--hepl' found\n\n"
     "  tip: a similar argument exists: '--help'\n" +
         k_full_usage + k_more},
    {{"--versoin"},
     "error: unexpected argument '--versoin' found\n\n"
     "  tip: a similar argument exists: '--version'\n" +
         k_full_usage + k_more},
    {{"--\xFF"},
     "error: unexpected argument '--\xEF\xBF\xBD' found\n\n"
     "  tip: to pass '--\xEF\xBF\xBD' as a value, use '-- --\xEF\xBF\xBD'\n" +
         k_full_usage + k_more},
    // ...with a shortened usage line once something was accepted before it.
    {{"--all", "--bogus"},
     "error: unexpected argument '--bogus' found\n\n"
     "  tip: to pass '--bogus' as a value, use '-- --bogus'\n\n"
     "Usage: quorvel --all\n" +
         k_more},
    {{"src", "--all", "--depth", "2", "--fromat", "csv"},
     "error: unexpected argument '--fromat' found\n\n"
     "  tip: a similar argument exists: '--format'\n\n"
     "Usage: quorvel --all --depth <DEPTH> [PATH]\n" +
         k_more},
    // Unknown short options.
    {{"-x"},
     "error: unexpected argument '-x' found\n\n"
     "  tip: to pass '-x' as a value, use '-- -x'\n" +
         k_full_usage + k_more},
    {{"-1"},
     "error: unexpected argument '-1' found\n\n"
     "  tip: to pass '-1' as a value, use '-- -1'\n" +
         k_full_usage + k_more},
    {{"--all", "-xh"},
     "error: unexpected argument '-x' found\n\n"
     "  tip: to pass '-x' as a value, use '-- -x'\n" +
         k_full_usage + k_more},
    // A second positional.
    {{"a", "b"}, "error: unexpected argument 'b' found\n" + k_full_usage + k_more},
    {{"--", "-odd", "b"}, "error: unexpected argument 'b' found\n" + k_full_usage + k_more},
    {{"-", "x"}, "error: unexpected argument 'x' found\n" + k_full_usage + k_more},
    {{"\xFF", "a\xFF"},
     "error: unexpected argument 'a\xEF\xBF\xBD' found\n" + k_full_usage + k_more},
    // A flag given a value.
    {{"--all=yes"},
     "error: unexpected value 'yes' for '--all' found; no more were expected\n\n"
     "Usage: quorvel --all\n" +
         k_more},
    {{"--depth", "3", "--full=no"},
     "error: unexpected value 'no' for '--full' found; no more were expected\n\n"
     "Usage: quorvel --depth <DEPTH> --full\n" +
         k_more},
    {{"--full", "--full=no"},
     "error: unexpected value 'no' for '--full' found; no more were expected\n\n"
     "Usage: quorvel --full\n" +
         k_more},
    // Repeats, flags included.
    {{"--depth", "1", "--depth", "2"},
     "error: the argument '--depth <DEPTH>' cannot be used multiple times\n" + k_full_usage +
         k_more},
    {{"--all", "--all"},
     "error: the argument '--all' cannot be used multiple times\n" + k_full_usage + k_more},
    {{"--full", "x", "--full"},
     "error: the argument '--full' cannot be used multiple times\n" + k_full_usage + k_more},
    {{"--out=a", "--out", "b"},
     "error: the argument '--out <OUT>' cannot be used multiple times\n" + k_full_usage + k_more},
    // Missing and empty values.
    {{"--depth"},
     "error: a value is required for '--depth <DEPTH>' but none was supplied\n" + k_more},
    {{"--depth", "--all"},
     "error: a value is required for '--depth <DEPTH>' but none was supplied\n" + k_more},
    {{"--depth", "-1"},
     "error: unexpected argument '-1' found\n\n"
     "  tip: to pass '-1' as a value, use '-- -1'\n" +
         k_full_usage + k_more},
    {{"--format"},
     "error: a value is required for '--format <FORMAT>' but none was supplied\n" + k_formats +
         k_more},
    {{"--format="},
     "error: a value is required for '--format <FORMAT>' but none was supplied\n" + k_formats +
         k_more},
    {{"--out", ""},
     "error: a value is required for '--out <OUT>' but none was supplied\n" + k_more},
    {{"--db="}, "error: a value is required for '--db <DB>' but none was supplied\n" + k_more},
    {{""}, "error: a value is required for '[PATH]' but none was supplied\n" + k_more},
    // Bad --format values: the possible values, then a tip when one is similar.
    {{"--format", "txt"},
     "error: invalid value 'txt' for '--format <FORMAT>'\n" + k_formats +
         "\n  tip: a similar value exists: 'text'\n" + k_more},
    {{"--format", "TREE"},
     "error: invalid value 'TREE' for '--format <FORMAT>'\n" + k_formats + k_more},
    {{"--format=sqlit"},
     "error: invalid value 'sqlit' for '--format <FORMAT>'\n" + k_formats +
         "\n  tip: a similar value exists: 'sqlite'\n" + k_more},
    // Bad numbers.
    {{"--depth=-1"},
     "error: invalid value '-1' for '--depth <DEPTH>': invalid digit found in string\n" + k_more},
    {{"--head", "1.5"},
     "error: invalid value '1.5' for '--head <HEAD>': invalid digit found in string\n" + k_more},
    {{"--tail="},
     "error: invalid value '' for '--tail <TAIL>': cannot parse integer from empty string\n" +
         k_more},
    {{"--max-bytes", "18446744073709551616"},
     "error: invalid value '18446744073709551616' for '--max-bytes <MAX_BYTES>': "
     "number too large to fit in target type\n" +
         k_more},
    {{"--depth", "7\xFF"},
     "error: invalid UTF-8 was detected in one or more arguments\n" + k_full_usage + k_more},
};

// Brackets keep empty words visible in a failure trace: {"--out", ""} becomes "[--out] [] ".
std::string describe(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += "[" + w + "] ";
  return out;
}

// Gives the error the parser reports for these words. If the words parse without one, the running
// test is marked as failed and a default UsageError is returned, so the caller's loop still
// reaches the remaining rows.
UsageError usage_error_of(const std::vector<std::string>& words) {
  std::vector<platform::NativeString> native;
  for (const std::string& word : words) native.push_back(platform::from_text(word));
  // The views point into the strings of native, so they are made only after the last push_back; a
  // growing vector moves its strings and would leave earlier views dangling.
  const std::vector<platform::NativeStringView> views(native.begin(), native.end());
  ParseOutcome outcome = parse_words(views);
  // get_if yields null for the other three outcomes. The error is copied out before outcome is
  // destroyed, and it owns its word and its list, so it does not depend on native either.
  if (auto* error = std::get_if<UsageError>(&outcome)) return *error;
  // ADD_FAILURE is used because the fatal FAIL can only be used in functions that return void.
  ADD_FAILURE() << "no usage error";
  return {};
}

TEST(FormatUsageErrorTest, WritesTheMessageOfEveryRule) {
  for (const Case& c : k_cases) {
    SCOPED_TRACE(describe(c.words));
    // A mismatch does not end the loop, so one run lists all the rows that differ.
    EXPECT_EQ(format_usage_error(usage_error_of(c.words), "quorvel", false), c.message);
  }
}

TEST(FormatUsageErrorTest, StyledMessagesCarrySequencesAroundTheSameCharacters) {
  for (const Case& c : k_cases) {
    SCOPED_TRACE(describe(c.words));
    const std::string styled = format_usage_error(usage_error_of(c.words), "quorvel", true);
    // Styling may add sequences but must not add, drop or reorder a visible character.
    EXPECT_EQ(testing::strip_styling(styled), c.message);
    // Needed beside the comparison above, which a message without any sequences would also pass.
    // It pins bold red on "error:" and the reset before the space.
    EXPECT_TRUE(styled.starts_with("\x1b[1;31merror:\x1b[0m ")) << styled;
  }
}

TEST(FormatUsageErrorTest, UsageLinesNameTheProgramAsStarted) {
  // Covers the full usage line; the name is printed as passed, with its ".exe" kept.
  EXPECT_EQ(
      format_usage_error(usage_error_of({"a", "b"}), "quorvel.exe", false),
      "error: unexpected argument 'b' found\n\nUsage: quorvel.exe [OPTIONS] [PATH]\n" + k_more);
  // Covers the shortened line. The parser returns this error before it accepts the flag, so
  // accepted is empty here and "--all" in the usage line comes from the error's argument. When the
  // flag was accepted earlier, as in "--full --full=no", the table expects it just once.
  EXPECT_EQ(format_usage_error(usage_error_of({"--all=1"}), "q", false),
            "error: unexpected value '1' for '--all' found; no more were expected\n\n"
            "Usage: q --all\n" +
                k_more);
}

}  // namespace
}  // namespace quorvel::cli
