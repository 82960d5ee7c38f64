/*
 * Checks the text report byte for byte against expected strings built by hand. Entries go through
 * make_result, which adds a root, and files_section renders them, checks that the report opens
 * with the tree report and the FILES heading, and returns the rest. That rest is compared with
 * blocks assembled from a path, a meta line and a body. Tables of cases pin down how previews cut
 * content and how full content ends; other tests cover bodies without content, a scan with no
 * files and refused results.
 */
#include "report/text_report.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "report/tree_report.hpp"
#include "support/scan_entries.hpp"

namespace quorvel::report {
namespace {

// Spelled out again because the renderer's rulers sit in an unnamed namespace; a change of layout
// there has to be made here too.
const std::string k_path_ruler =
    "==== PATH ================================================================\n";
const std::string k_content_ruler =
    "---- CONTENT -------------------------------------------------------------\n";
const std::string k_closing = std::string(73, '=') + "\n\n";

// Leaves the size and counts at zero even when content is given, so tests expect bytes=0 lines=0:
// the renderer prints what the entry holds and does not measure the content. Passing nullopt means
// no content, which is not the same as an empty string.
scan::Entry text_file(std::string rel_path, std::optional<std::string> content) {
  scan::Entry e;
  e.rel_path = std::move(rel_path);
  e.is_file = true;
  e.content = std::move(content);
  return e;
}

scan::ScanResult make_result(std::vector<scan::Entry> entries, scan::ScanParts parts = {}) {
  // The reference points into the vector, so the root is filled in before the vector is moved
  // away.
  scan::Entry& root = entries.emplace_back();
  root.rel_path = ".";
  root.is_dir = true;
  return testing::result_of("proj", std::move(entries), parts);
}

// A failure is recorded without stopping the test; the empty string lets the caller go on to its
// own comparison.
std::string unwrapped(const util::Result<std::string>& out) {
  EXPECT_TRUE(out) << out.error().message();
  return out ? *out : std::string();
}

std::string text_of(const scan::ScanResult& r, std::uint64_t head, std::uint64_t tail, bool full) {
  return unwrapped(render_text(r, head, tail, full));
}

std::string tree_of(const scan::ScanResult& r) {
  return unwrapped(render_tree(r));
}

// The files section after the tree: what follows "FILES\n".
std::string files_section(const scan::ScanResult& r, std::uint64_t head, std::uint64_t tail,
                          bool full) {
  const std::string out = text_of(r, head, tail, full);
  const std::string tree = tree_of(r);
  // The 7 is the length of the heading: a line feed, the five letters of FILES and another line
  // feed.
  EXPECT_EQ(out.substr(0, tree.size() + 7), tree + "\nFILES\n");
  // substr throws when its start lies past the end, so the start is clamped and a report that is
  // too short gives an empty section.
  return out.substr(std::min(out.size(), tree.size() + 7));
}

// The body must bring its own final line feed; the one added after it makes the empty line before
// the closing ruler.
std::string block(const std::string& path, const std::string& meta, const std::string& body) {
  return k_path_ruler + path + "\n" + k_content_ruler + "[meta] " + meta + "\n\n" + body + "\n" +
         k_closing;
}

TEST(TextReportTest, WithoutAPreviewItIsTheTreeReport) {
  const scan::ScanResult r = make_result({text_file("a.txt", "x\n")});
  EXPECT_EQ(text_of(r, 0, 0, false), tree_of(r));
}

// The expected text is written out whole, without block, so it does not depend on the helpers'
// rulers. The head of 5 has no effect because the binary check comes before any preview.
TEST(TextReportTest, ABinaryFileBlockMatchesTheDocumentedExample) {
  scan::Entry logo = text_file("img/logo.png", std::nullopt);
  logo.size_bytes = 2048;
  logo.is_binary = true;
  const scan::ScanResult r = make_result({std::move(logo)});
  EXPECT_EQ(files_section(r, 5, 0, false),
            "==== PATH ================================================================\n"
            "img/logo.png\n"
            "---- CONTENT -------------------------------------------------------------\n"
            "[meta] bytes=2048 lines=0 max_line_len=0 total_chars=0 binary=true truncated=false\n"
            "\n"
            "[binary file skipped]\n"
            "\n"
            "=========================================================================\n"
            "\n");
}

TEST(TextReportTest, PreviewsShowHeadSnipAndTailByTheirCounts) {
  struct Case {
    const char* what;
    std::string content;
    std::uint64_t head, tail;
    std::string body;
  };
  // The final line feed starts one more, empty piece, so this text has six pieces, not five. A
  // tail of 2 is therefore "five" and the empty piece, and the line feed that append_part adds
  // gives the empty line at the end.
  const std::string five = "one\ntwo\nthree\nfour\nfive\n";
  // Titles give the number of pieces shown, not asked for: a tail of 9 on six pieces says 6. SNIP
  // needs both parts and something between them. With head 3 and tail 3, six pieces leave 4, 5 and
  // 6 after the head, the third search backwards finds no line feed and the tail takes them all;
  // with seven pieces it finds the one before 5, so 4 is skipped and SNIP appears. Empty content
  // counts as one empty piece.
  const Case cases[] = {
      {"documented example", five, 2, 2,
       "--- HEAD (2 lines) ---\none\ntwo\n--- SNIP ---\n--- TAIL (2 lines) ---\nfive\n\n"},
      {"head and tail meet", five, 2, 4,
       "--- HEAD (2 lines) ---\none\ntwo\n--- TAIL (4 lines) ---\nthree\nfour\nfive\n\n"},
      {"head takes every piece", five, 10, 4,
       "--- HEAD (6 lines) ---\none\ntwo\nthree\nfour\nfive\n\n"},
      {"tail alone never snips", five, 0, 3, "--- TAIL (3 lines) ---\nfour\nfive\n\n"},
      {"tail takes every piece", five, 0, 9,
       "--- TAIL (6 lines) ---\none\ntwo\nthree\nfour\nfive\n\n"},
      {"head alone", five, 1, 0, "--- HEAD (1 lines) ---\none\n"},
      {"six pieces, three and three", "1\n2\n3\n4\n5\n6", 3, 3,
       "--- HEAD (3 lines) ---\n1\n2\n3\n--- TAIL (3 lines) ---\n4\n5\n6\n"},
      {"seven pieces, three and three", "1\n2\n3\n4\n5\n6\n7", 3, 3,
       "--- HEAD (3 lines) ---\n1\n2\n3\n--- SNIP ---\n--- TAIL (3 lines) ---\n5\n6\n7\n"},
      {"tail shorter than the rest by one", "1\n2\n3\n4", 1, 2,
       "--- HEAD (1 lines) ---\n1\n--- SNIP ---\n--- TAIL (2 lines) ---\n3\n4\n"},
      {"last tail piece is empty", "a\nb\n", 0, 1, "--- TAIL (1 lines) ---\n\n"},
      {"empty content", "", 3, 0, "--- HEAD (1 lines) ---\n\n"},
      {"empty content, tail only", "", 0, 2, "--- TAIL (1 lines) ---\n\n"},
      {"empty content, both", "", 1, 1, "--- HEAD (1 lines) ---\n\n"},
      {"carriage returns stay", "a\r\nb\r\nc\r\n", 1, 1,
       "--- HEAD (1 lines) ---\na\r\n--- SNIP ---\n--- TAIL (1 lines) ---\n\n"},
      {"one piece, head and tail", "only", 1, 1, "--- HEAD (1 lines) ---\nonly\n"},
      {"line feeds only", "\n\n", 1, 1,
       "--- HEAD (1 lines) ---\n\n--- SNIP ---\n--- TAIL (1 lines) ---\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const scan::ScanResult r = make_result({text_file("f.txt", c.content)});
    EXPECT_EQ(
        files_section(r, c.head, c.tail, false),
        block("f.txt", "bytes=0 lines=0 max_line_len=0 total_chars=0 binary=false truncated=false",
              c.body));
  }
}

TEST(TextReportTest, FullShowsTheWholeContentEndingInOneLineFeed) {
  struct Case {
    const char* what;
    std::string content;
    std::uint64_t head, tail;
    std::string body;
  };
  // A line feed is added only when the content is empty or does not end in one, so a final
  // carriage return still gets one. In the last case full wins over the head and tail.
  const Case cases[] = {
      {"empty content", "", 0, 0, "\n"},
      {"no final line feed", "a\nb", 0, 0, "a\nb\n"},
      {"final line feed", "a\nb\n", 0, 0, "a\nb\n"},
      {"final carriage return only", "a\r", 0, 0, "a\r\n"},
      {"two final line feeds stay", "a\n\n", 0, 0, "a\n\n"},
      {"head and tail are not used", "1\n2\n3\n4\n5", 1, 1, "1\n2\n3\n4\n5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const scan::ScanResult r = make_result({text_file("f.txt", c.content)});
    EXPECT_EQ(
        files_section(r, c.head, c.tail, true),
        block("f.txt", "bytes=0 lines=0 max_line_len=0 total_chars=0 binary=false truncated=false",
              c.body));
  }
}

TEST(TextReportTest, BodiesForBinaryUnreadableAndContentlessFiles) {
  // This content must not show up: append_body tests is_binary before it looks at the content.
  scan::Entry binary = text_file("b.bin", "kept anyway");
  binary.is_binary = true;
  binary.truncated = true;
  scan::Entry unreadable = text_file("locked", std::nullopt);
  unreadable.size_bytes = 7;
  // The message is expected twice, after error= in the meta line and again in the body.
  unreadable.error = "read error: Permission denied (os error 13)";
  scan::Entry bare = text_file("plain", std::nullopt);
  scan::Entry measured = text_file("m.txt", "x\ny");
  measured.size_bytes = 3;
  measured.line_count = 2;
  measured.max_line_len = 1;
  measured.total_chars = 2;
  // The directory and the link get no block, so the expected text ends with plain.
  scan::Entry dir;
  dir.rel_path = "sub";
  dir.is_dir = true;
  scan::Entry link;
  link.rel_path = "sub/link";
  link.is_symlink = true;
  const scan::ScanResult r =
      make_result({std::move(binary), std::move(unreadable), std::move(measured), std::move(bare),
                   std::move(dir), std::move(link)});
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "full" : "preview");
    // Only this body depends on full. The content has exactly the 2 pieces the preview asks for,
    // so the head holds it whole.
    const std::string m_body = full ? "x\ny\n" : "--- HEAD (2 lines) ---\nx\ny\n";
    EXPECT_EQ(
        files_section(r, 2, 0, full),
        block("b.bin", "bytes=0 lines=0 max_line_len=0 total_chars=0 binary=true truncated=true",
              "[binary file skipped]\n") +
            block("locked",
                  "bytes=7 lines=0 max_line_len=0 total_chars=0 binary=false truncated=false "
                  "error=read error: Permission denied (os error 13)",
                  "[no content] read error: Permission denied (os error 13)\n") +
            block("m.txt",
                  "bytes=3 lines=2 max_line_len=1 total_chars=2 binary=false truncated=false",
                  m_body) +
            block("plain",
                  "bytes=0 lines=0 max_line_len=0 total_chars=0 binary=false truncated=false",
                  "[no content]\n"));
  }
}

TEST(TextReportTest, AScanWithoutFilesEndsAtTheFilesHeading) {
  scan::Entry dir;
  dir.rel_path = "empty";
  dir.is_dir = true;
  const scan::ScanResult r = make_result({std::move(dir)});
  // The heading is written before the entries are gone through, so it stands even when none of
  // them is a file.
  EXPECT_EQ(text_of(r, 0, 1, false), tree_of(r) + "\nFILES\n");
}

TEST(TextReportTest, RefusesAResultWithoutWhatItWouldShow) {
  struct Case {
    const char* what;
    scan::ScanParts parts;
    std::uint64_t head, tail;
    bool full;
    const char* refusal;  // nullptr: the report is made
  };
  // The tree index is required whatever the arguments, content only when a preview or full is
  // asked for; the two sets of parts let the message show which requirement was missed.
  constexpr scan::ScanParts k_no_content{.abs_paths = false, .content = false, .tree_index = true};
  constexpr scan::ScanParts k_no_tree{.abs_paths = true, .content = true, .tree_index = false};
  const Case cases[] = {
      {"no tree index", k_no_tree, 0, 0, false, "the scan result holds no tree index"},
      {"no tree index, with a preview", k_no_tree, 1, 0, false,
       "the scan result holds no tree index"},
      {"no content for a head", k_no_content, 1, 0, false, "the scan result holds no file content"},
      {"no content for a tail", k_no_content, 0, 1, false, "the scan result holds no file content"},
      {"no content for --full", k_no_content, 0, 0, true, "the scan result holds no file content"},
      {"no content and no preview", k_no_content, 0, 0, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const scan::ScanResult r = make_result({text_file("a.txt", std::nullopt)}, c.parts);
    auto out = render_text(r, c.head, c.tail, c.full);
    if (c.refusal == nullptr) {
      // The parts refused with a preview are enough without one. The file is the only node below
      // the root, so it gets the last-child branch.
      EXPECT_EQ(unwrapped(out), "TREE\nproj\n.\n\u2514\u2500\u2500 a.txt (lines=0 chars=0)\n");
      continue;
    }
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), c.refusal);
  }
}

}  // namespace
}  // namespace quorvel::report
