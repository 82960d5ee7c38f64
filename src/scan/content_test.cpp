/*
 * Writes files into a temporary tree, runs them through ContentReader and checks the measures, the
 * kept text, the error texts and how far the handle was read. Most tests go through
 * analyse_listed, which opens the file relative to its directory, reads the metadata from the
 * handle and can replace the reported size before calling analyse. Tests of the reading offset do
 * these steps themselves, because they need the handle afterwards. Nearly all run both with
 * content kept and with content only measured, since the two modes fill different buffers but must
 * agree on the results.
 */
#include "scan/content.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os_error.hpp"
#include "support/temp_tree.hpp"

namespace quorvel::scan {
namespace {

using ::testing::StartsWith;

constexpr std::uint64_t k_default_cap = 2000000;
// U+FFFD in UTF-8: three bytes of content, but one character in the counts.
const std::string k_fffd = "\xEF\xBF\xBD";

// `at` must be less than `size`. The filler holds no line feed, so the text is a single line
// unless `byte` is one.
std::string with_byte_at(std::size_t size, std::size_t at, char byte) {
  std::string s(size, 'a');
  s[at] = byte;
  return s;
}

// The handle of `name` in the directory `dir`, opened as the scanner opens a listed file:
// relative to its directory's handle.
util::Result<platform::Handle> open_listed(const std::string& dir, const std::string& name) {
  auto directory = platform::open_directory(dir);
  if (!directory) return std::move(directory).error();
  return platform::open_file_at(*directory, name);
}

// What the scanner makes of a listed file: opened relative to its directory, the metadata
// read from the open handle (`claimed` stands in for the size it reports), then analysed.
FileAnalysis analyse_listed(ContentReader& reader, const std::string& dir, const std::string& name,
                            std::optional<std::uint64_t> claimed = std::nullopt) {
  // A failed open or metadata call is turned into the same kind of outcome as a failed read, so
  // callers can compare `error` without caring which step failed.
  auto file = open_listed(dir, name);
  if (!file) return read_failure(file.error());
  auto meta = platform::metadata_of(*file);
  if (!meta) return read_failure(meta.error());
  // Just the size is replaced. The type stays that of the open handle, so a false size still
  // reaches the reading code instead of being refused as not regular.
  if (claimed) meta->size = *claimed;
  return reader.analyse(*file, *meta);
}

// The reader lives for one call, so no buffer is carried from one file to the next; tests of reuse
// hold a reader of their own.
FileAnalysis analyse_in(const testing::TempTree& tree, const std::string& name,
                        std::uint64_t max_bytes, bool keep) {
  ContentReader reader(max_bytes, keep);
  return analyse_listed(reader, tree.root(), name);
}

// `content` is left out because it is the one field in which a kept and a measured analysis of the
// same text differ.
void expect_same_measures(const FileAnalysis& a, const FileAnalysis& b) {
  EXPECT_EQ(a.line_count, b.line_count);
  EXPECT_EQ(a.max_line_len, b.max_line_len);
  EXPECT_EQ(a.total_chars, b.total_chars);
  EXPECT_EQ(a.is_binary, b.is_binary);
  EXPECT_EQ(a.truncated, b.truncated);
  EXPECT_EQ(a.error, b.error);
}

TEST(AnalyseFileTest, SniffsCapsDecodesAndMeasuresEachEdgeCase) {
  struct Case {
    const char* what;
    std::string bytes;
    std::uint64_t max_bytes;
    // Empty data has 0 lines; other text has one more than its line feeds. Line feeds are not
    // counted as characters, but carriage returns are: "ab\r\ncd" gives 2 lines, a longest line of
    // 3 and 5 characters.
    std::uint64_t lines, longest, chars;
    bool binary, truncated;
    std::optional<std::string> content;  // absent for binary files
  };
  const std::uint64_t no_cap = 0;
  // The long binary cases exceed the 64 KiB read in one go, so their truncation comes from probing
  // one byte at the cap's offset: with a cap of 100000, a file of 200000 bytes has a byte there
  // and one of 100000 does not. The 200-byte binary is instead read up to 101 bytes and found
  // truncated by that count. In the ill-formed case F0 cannot be followed by 80, so three bytes
  // give three replacements, while E2 82 is the valid start of a character and gives one.
  const Case cases[] = {
      {"empty file", "", k_default_cap, 0, 0, 0, false, false, ""},
      {"only a line feed", "\n", k_default_cap, 2, 0, 0, false, false, "\n"},
      {"final line feed", "a\nb\n", k_default_cap, 3, 1, 2, false, false, "a\nb\n"},
      {"no final line feed", "a\nb", k_default_cap, 2, 1, 2, false, false, "a\nb"},
      {"carriage return is a character", "ab\r\ncd", k_default_cap, 2, 3, 5, false, false,
       "ab\r\ncd"},
      {"two-byte characters", "\xC3\xA9\xC3\xA9\xC3\xA9", k_default_cap, 1, 3, 3, false, false,
       "\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"NUL at 8191", with_byte_at(9000, 8191, '\0'), k_default_cap, 0, 0, 0, true, false,
       std::nullopt},
      {"NUL at 8192 is a character", with_byte_at(9000, 8192, '\0'), k_default_cap, 1, 9000, 9000,
       false, false, with_byte_at(9000, 8192, '\0')},
      {"NUL past the cap is not seen", with_byte_at(200, 150, '\0'), 100, 1, 100, 100, false, true,
       std::string(100, 'a')},
      {"binary and longer than the cap", with_byte_at(200, 10, '\0'), 100, 0, 0, 0, true, true,
       std::nullopt},
      {"long binary, longer than the cap", with_byte_at(200000, 5, '\0'), 100000, 0, 0, 0, true,
       true, std::nullopt},
      {"long binary, exactly the cap", with_byte_at(100000, 5, '\0'), 100000, 0, 0, 0, true, false,
       std::nullopt},
      {"long binary, no cap", with_byte_at(200000, 5, '\0'), no_cap, 0, 0, 0, true, false,
       std::nullopt},
      {"long text with a NUL just past the sniffed prefix", with_byte_at(100000, 8192, '\0'),
       k_default_cap, 1, 100000, 100000, false, false, with_byte_at(100000, 8192, '\0')},
      {"exactly the cap", std::string(99, 'a') + "\n", 100, 2, 99, 99, false, false,
       std::string(99, 'a') + "\n"},
      {"one byte past the cap is not analysed", std::string(100, 'a') + "\n", 100, 1, 100, 100,
       false, true, std::string(100, 'a')},
      {"cap inside a character", "abc\xE2\x82\xAC", 4, 1, 4, 4, false, true, "abc" + k_fffd},
      {"cap after two bytes of three", "abc\xE2\x82\xAC", 5, 1, 4, 4, false, true, "abc" + k_fffd},
      {"UTF-16 text", std::string("h\0i\0\n\0", 6), k_default_cap, 0, 0, 0, true, false,
       std::nullopt},
      {"byte order mark stays", "\xEF\xBB\xBFhi\n", k_default_cap, 2, 3, 3, false, false,
       "\xEF\xBB\xBFhi\n"},
      {"ill-formed bytes replaced",
       "\xF0\x80\x80"
       "A\n\xFF",
       k_default_cap, 2, 4, 5, false, false, k_fffd + k_fffd + k_fffd + "A\n" + k_fffd},
      {"no cap reads past the default cap", std::string(2000001, 'z'), no_cap, 1, 2000001, 2000001,
       false, false, std::string(2000001, 'z')},
      {"default cap cuts one byte more", std::string(2000001, 'z'), k_default_cap, 1, 2000000,
       2000000, false, true, std::string(2000000, 'z')},
      {"largest cap cannot wrap round", "abc", std::numeric_limits<std::uint64_t>::max(), 1, 3, 3,
       false, false, "abc"},
  };
  const testing::TempTree tree;
  // The cases share one tree, so the counter gives each its own file name.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "f" + std::to_string(n++);
    tree.file(name, c.bytes);
    const FileAnalysis kept = analyse_in(tree, name, c.max_bytes, true);
    EXPECT_EQ(kept.line_count, c.lines);
    EXPECT_EQ(kept.max_line_len, c.longest);
    EXPECT_EQ(kept.total_chars, c.chars);
    EXPECT_EQ(kept.is_binary, c.binary);
    EXPECT_EQ(kept.truncated, c.truncated);
    EXPECT_EQ(kept.error, std::nullopt);
    EXPECT_EQ(kept.content, c.content);
    // Measuring without keeping must give the same answers and keep nothing.
    const FileAnalysis measured = analyse_in(tree, name, c.max_bytes, false);
    expect_same_measures(measured, kept);
    EXPECT_EQ(measured.content, std::nullopt);
    // And so must data that was read and capped by someone else.
    const std::string capped = c.truncated ? c.bytes.substr(0, c.max_bytes) : c.bytes;
    // analyse_bytes reports the truncation it is told of and cannot detect it, so the flag goes in
    // with the data. The data is cut just for truncated cases: with no cap max_bytes is 0, and
    // cutting there would leave nothing.
    const FileAnalysis from_bytes = analyse_bytes(capped, c.truncated);
    expect_same_measures(from_bytes, kept);
    EXPECT_EQ(from_bytes.content, c.content);
  }
}

// A plain blocking open of a FIFO for reading waits for a writer, and this one has none, so the
// test would hang if the open could wait.
TEST(AnalyseFileTest, ObjectsThatAreNotRegularFilesAreReadFailuresAndNeverBlock) {
  const testing::TempTree tree;
  tree.fifo("pipe").dir("folder").file("target", "x").symlink("link", "target");
  struct Case {
    const char* name;
    std::string error;
  };
  // The link fails although its target is a regular file, because the open does not follow it. The
  // pipe and the folder give the text with which analyse refuses a handle of another type before
  // reading from it.
  const Case cases[] = {
      {"pipe", "read error: not a regular file"},
      {"folder", "read error: not a regular file"},
      {"link", "read error: Too many levels of symbolic links (os error 40)"},
      {"missing", "read error: No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    for (const bool keep : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (keep ? " kept" : " measured"));
      const FileAnalysis got = analyse_in(tree, c.name, k_default_cap, keep);
      EXPECT_EQ(got.error, c.error);
      EXPECT_EQ(got.content, std::nullopt);
      // The counts are unsigned, so a sum of 0 stands for three zeros: a failure leaves no partial
      // measures behind.
      EXPECT_EQ(got.line_count + got.max_line_len + got.total_chars, 0u);
      EXPECT_FALSE(got.is_binary);
      EXPECT_FALSE(got.truncated);
    }
  }
}

TEST(AnalyseFileTest, AFailedReadGivesTheLabelAndTheSystemError) {
  // Reading this process's memory at offset 0 fails with an I/O error, although the
  // object is a regular file: the failure comes from read, not from open.
  // (/proc/self is a link, which a directory handle refuses: the process's own number.)
  const std::string dir = "/proc/" + std::to_string(::getpid());
  // Where the file cannot be opened, as on a system without /proc, there is no read to fail and
  // the test is skipped.
  if (!open_listed(dir, "mem")) GTEST_SKIP() << "no " << dir << "/mem here";
  for (const bool keep : {true, false}) {
    ContentReader reader(k_default_cap, keep);
    const FileAnalysis got = analyse_listed(reader, dir, "mem");
    EXPECT_EQ(got.error, "read error: Input/output error (os error 5)");
    EXPECT_EQ(got.content, std::nullopt);
  }
}

// Passes an explicit buffer limit, so the outcome does not depend on the memory of the machine
// running the test.
FileAnalysis analyse_with(const testing::TempTree& tree, const std::string& name,
                          std::uint64_t max_bytes, bool keep, std::uint64_t buffer_limit,
                          std::optional<std::uint64_t> claimed_size = std::nullopt) {
  ContentReader reader(max_bytes, keep, buffer_limit);
  return analyse_listed(reader, tree.root(), name, claimed_size);
}

TEST(ContentReaderTest, AFileLargerThanMemoryIsOutOfMemoryUnlessTheCapFits) {
  const testing::TempTree tree;
  tree.file("big", std::string(1000, 'b'));
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "measured");
    // The metadata says 1000 bytes, so 1001 are wanted; that is over the limit of 500, and the
    // file is refused before a byte is read.
    const FileAnalysis uncapped = analyse_with(tree, "big", 0, keep, 500);
    EXPECT_EQ(uncapped.error, "read error: out of memory");
    EXPECT_EQ(uncapped.content, std::nullopt);
    EXPECT_EQ(uncapped.total_chars, 0u);
    // The cap bounds the buffer, so the same file fits under one.
    const FileAnalysis capped = analyse_with(tree, "big", 100, keep, 500);
    // With a cap of 100 at most 101 bytes are wanted, which is under the limit of 500.
    EXPECT_EQ(capped.error, std::nullopt);
    EXPECT_TRUE(capped.truncated);
    EXPECT_EQ(capped.total_chars, 100u);
    // A file that grows past what its metadata said is caught while it is read.
    const FileAnalysis grown = analyse_with(tree, "big", 0, keep, 500, 10);
    // A claimed size of 10 asks for 11 bytes, which fit. Once they are full the next step is at
    // least 64 KiB, over the limit of 500, and the read stops there.
    EXPECT_EQ(grown.error, "read error: out of memory");
  }
}

TEST(ContentReaderTest, ReadsAllOfAFileWhateverItsMetadataClaims) {
  const testing::TempTree tree;
  std::string text;
  // The text comes to 318890 bytes, more than several 64 KiB steps, so the buffer has to grow
  // repeatedly when the claimed size is small.
  for (int i = 0; i < 30000; ++i) text += "line " + std::to_string(i) + "\n";
  tree.file("log", text);
  // The largest value takes the buffer limit out of play, leaving growth and end detection as what
  // is tested.
  const std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();
  // A claim of 0 starts with a one-byte buffer, then goes through 64, 128, 256 and 512 KiB. The
  // true size lets the read stop without a final call that returns 0. The claim of 50000000 starts
  // with the 1 MiB buffer and ends at a real 0.
  for (const std::uint64_t claimed :
       {std::uint64_t{0}, std::uint64_t{10}, std::uint64_t{text.size()}, std::uint64_t{50000000}}) {
    for (const bool keep : {true, false}) {
      SCOPED_TRACE(std::to_string(claimed) + (keep ? " kept" : " measured"));
      const FileAnalysis got = analyse_with(tree, "log", 0, keep, unlimited, claimed);
      EXPECT_EQ(got.error, std::nullopt);
      EXPECT_EQ(got.line_count, 30001u);
      // One line feed per line, 30000 in all, is not counted as a character.
      EXPECT_EQ(got.total_chars, text.size() - 30000);
      if (keep) {
        ASSERT_TRUE(got.content.has_value());
        EXPECT_EQ(*got.content, text);
      }
    }
  }
}

TEST(ContentReaderTest, AFileCostsWhatItHoldsNotWhatItsMetadataClaims) {
  // Six bytes that claim a gigabyte, as a file system that lies would show them.
  const testing::TempTree tree;
  tree.file("liar", "tiny\n!");
  constexpr std::uint64_t k_claimed = std::uint64_t{1} << 30;
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "measured");
    // No buffer limit is passed, so the default one applies. The claimed gigabyte is still
    // allocated once and released untouched, so the machine must be able to grant it for the
    // analysis to succeed.
    ContentReader reader(0, keep);
    const FileAnalysis got = analyse_listed(reader, tree.root(), "liar", k_claimed);
    EXPECT_EQ(got.error, std::nullopt);
    EXPECT_EQ(got.line_count, 2u);
    if (keep) {
      EXPECT_EQ(got.content, "tiny\n!");
    }
    // Measuring stops at the first buffer, which is exactly 1 MiB here. A reader that keeps
    // content reports 0, so the bound tells something just in the measured run.
    EXPECT_LE(reader.buffer_bytes(), std::size_t{1} << 20);
  }
}

TEST(ContentReaderTest, OneReaderMeasuresEachFileOnItsOwnBytes) {
  // The measuring reader reuses one buffer: a short file after a long one must not see
  // the long one's bytes, and a later binary file must not leak into a text one.
  const testing::TempTree tree;
  tree.file("long", std::string(300000, 'x') + "\n" + std::string(5, 'y'))
      .file("short", "hi")
      .file("binary", std::string("\0\0", 2))
      .file("empty", "");
  ContentReader reader(k_default_cap, false);
  // The lambda captures the reader by reference, so the calls share one scratch buffer and their
  // order matters.
  const auto run = [&](const char* name) { return analyse_listed(reader, tree.root(), name); };
  EXPECT_EQ(run("long").total_chars, 300005u);
  // The buffer still holds the long file's bytes after "hi"; the count of 2 shows that the measure
  // is bounded by the bytes read, not by the buffer.
  const FileAnalysis shorter = run("short");
  EXPECT_EQ(shorter.line_count, 1u);
  EXPECT_EQ(shorter.total_chars, 2u);
  EXPECT_TRUE(run("binary").is_binary);
  // The binary file's two NULs still lie at the front of the buffer. With no bytes read there is
  // nothing to sniff, so they must not make the empty file binary.
  const FileAnalysis empty = run("empty");
  EXPECT_FALSE(empty.is_binary);
  EXPECT_EQ(empty.line_count, 0u);
}

TEST(ContentReaderTest, ReadsNoFurtherThanOneBytePastTheCap) {
  // Where the handle stands afterwards tells how much was read.
  const testing::TempTree tree;
  tree.file("big", std::string(1 << 20, 'q'));
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "measured");
    // A fresh handle per mode starts at offset 0, which the position check below relies on.
    auto fd = open_listed(tree.root(), "big");
    ASSERT_TRUE(fd);
    auto meta = platform::metadata_of(*fd);
    ASSERT_TRUE(meta);
    ContentReader reader(1000, keep);
    const FileAnalysis got = reader.analyse(*fd, *meta);
    EXPECT_TRUE(got.truncated);
    EXPECT_EQ(got.total_chars, 1000u);
    // The cap of 1000 plus the one byte that reveals a longer file.
    EXPECT_EQ(::lseek(static_cast<int>(fd->raw()), 0, SEEK_CUR), 1001);
  }
}

TEST(ContentReaderTest, ReadsNoFurtherThanTheSniffedPrefixOfABinaryFile) {
  // A NUL in the first 8192 bytes of a long file settles it: whatever the cap, nothing
  // after them is read (the byte that tells whether the cap cut the file short is read
  // without moving on).
  const testing::TempTree tree;
  const std::size_t size = 1 << 20;
  // Offset 8191 is the last byte of the sniffed prefix, so finding the NUL takes the whole prefix.
  tree.file("lib.so", with_byte_at(size, 8191, '\0'));
  for (const std::uint64_t cap :
       {std::uint64_t{0}, std::uint64_t{size - 1}, std::uint64_t{size}, k_default_cap}) {
    for (const bool keep : {true, false}) {
      SCOPED_TRACE(std::to_string(cap) + (keep ? " kept" : " measured"));
      auto fd = open_listed(tree.root(), "lib.so");
      ASSERT_TRUE(fd);
      auto meta = platform::metadata_of(*fd);
      ASSERT_TRUE(meta);
      ContentReader reader(cap, keep);
      const FileAnalysis got = reader.analyse(*fd, *meta);
      EXPECT_TRUE(got.is_binary);
      // The byte probed is the one at offset `cap`. For size - 1 that is the file's last byte, so
      // the cap cut it; for size and the default cap the offset is at or past the end, and with no
      // cap nothing is probed.
      EXPECT_EQ(got.truncated, cap == size - 1);
      EXPECT_EQ(got.error, std::nullopt);
      EXPECT_EQ(got.content, std::nullopt);
      EXPECT_EQ(::lseek(static_cast<int>(fd->raw()), 0, SEEK_CUR), 8192);
    }
  }
}

// The error is built from its number, so no failing file is needed to check how the text is put
// together.
TEST(ReadFailureTest, JoinsTheLabelAndTheIoText) {
  const FileAnalysis got = read_failure(platform::os_error(13));
  ASSERT_TRUE(got.error.has_value());
  EXPECT_THAT(*got.error, StartsWith(std::string(k_read_error_label) + ": "));
  EXPECT_EQ(*got.error, "read error: Permission denied (os error 13)");
}

}  // namespace
}  // namespace quorvel::scan
