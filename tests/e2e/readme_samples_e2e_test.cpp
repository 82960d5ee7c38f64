// The README's samples stay true: the commands of its "What it prints" section are run as
// a reader would run them, in order, and what they print is compared with the text shown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_quorvel.hpp"
#include "support/target.hpp"
#include "support/temp_tree.hpp"
#include "support/test_db.hpp"

namespace quorvel::testing {
namespace {

namespace stdfs = std::filesystem;

struct Block {
  std::string info;  // the word after the opening fence, "sh" or nothing
  std::vector<std::string> lines;
};

// The fenced blocks of one "## " section of the README, in order.
std::vector<Block> blocks_of_section(const std::string& heading) {
  std::stringstream readme(read_file(std::string(QUORVEL_SOURCE_DIR) + "/README.md"));
  std::vector<Block> blocks;
  bool in_section = false;
  bool in_block = false;
  for (std::string line; std::getline(readme, line);) {
    if (!in_block && line.rfind("## ", 0) == 0) in_section = line == heading;
    if (!in_section) continue;
    if (line.rfind("```", 0) == 0) {
      if (!in_block) blocks.push_back({line.substr(3), {}});
      in_block = !in_block;
    } else if (in_block) {
      blocks.back().lines.push_back(line);
    }
  }
  return blocks;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The length of an export's timestamp ("2026-12-21T02:07:57.123+00:00") at `at`, or 0.
std::size_t timestamp_at(std::string_view text, std::size_t at) {
  constexpr std::string_view shape = "dddd-dd-ddTdd:dd:dd";
  if (text.size() - at < shape.size()) return 0;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const char c = text[at + i];
    if (shape[i] == 'd' ? !is_digit(c) : c != shape[i]) return 0;
  }
  std::size_t end = at + shape.size();
  if (end < text.size() && text[end] == '.') {
    std::size_t digits = end + 1;
    while (digits < text.size() && is_digit(text[digits])) ++digits;
    if (digits > end + 1) end = digits;
  }
  if (text.substr(end, 6) != "+00:00") return 0;
  return end + 6 - at;
}

// The length of the line at `at` when it is a column table's rule ("---- -- ---"), or 0.
std::size_t rule_at(std::string_view text, std::size_t at) {
  if (at != 0 && text[at - 1] != '\n') return 0;
  const std::size_t end = std::min(text.find('\n', at), text.size());
  const std::string_view line = text.substr(at, end - at);
  if (line.find('-') == std::string_view::npos) return 0;
  return line.find_first_not_of("- ") == std::string_view::npos ? line.size() : 0;
}

// What may differ between the README and a run of its own: the times of the runs (whose
// fraction has no digits, three, six or nine), the file system's directory sizes, and the
// padding and rules of columns around them, which follow their widths. (Written out
// rather than with <regex>, whose code GCC 12 warns about once optimised.)
std::string comparable(std::string_view text) {
  constexpr std::string_view dir_row = ",dir,";
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (const std::size_t length = rule_at(text, i); length != 0) {
      // One dash a column: the number of columns is still compared.
      for (std::size_t j = i; j < i + length; ++j)
        if (text[j] == '-' && (j == i || text[j - 1] == ' ')) out.append(j == i ? "-" : " -");
      i += length;
      continue;
    }
    if (const std::size_t length = timestamp_at(text, i); length != 0) {
      out.append("TIME");
      i += length;
      continue;
    }
    if (text.substr(i, dir_row.size()) == dir_row) {
      std::size_t end = i + dir_row.size();
      while (end < text.size() && is_digit(text[end])) ++end;
      if (end > i + dir_row.size() && end < text.size() && text[end] == ',') {
        out.append(",dir,SIZE,");
        i = end + 1;
        continue;
      }
    }
    if (text[i] == ' ') {
      std::size_t end = i;
      while (end < text.size() && text[end] == ' ') ++end;
      if (end == text.size() || text[end] != '\n') out.push_back(' ');
      i = end;
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

TEST(ReadmeSamplesTest, EveryCommandPrintsWhatTheReadmeShows) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD("the documented commands run quorvel by name from a POSIX shell");
  const std::vector<Block> blocks = blocks_of_section("## What it prints");
  ASSERT_GE(blocks.size(), 6U) << "the section's blocks are not found";
  const TempTree place;
  // As from the top of the repository: the query pack at share/queries.
  stdfs::create_directory_symlink(std::string(QUORVEL_SOURCE_DIR) + "/share", place.path("share"));
  const char* const path = std::getenv("PATH");
  const RunOptions shell{.cwd = place.root(),
                         .env = {{"PATH", stdfs::path(quorvel_binary()).parent_path().string() +
                                              ":" + (path != nullptr ? path : "/usr/bin:/bin")}},
                         .program = "/bin/sh"};
  int transcripts = 0;
  for (const Block& block : blocks) {
    if (block.info == "sh") {
      std::string script;
      for (const std::string& line : block.lines) script += line + "\n";
      const RunResult run = run_quorvel({"-ec", script}, shell);
      ASSERT_EQ(run.exit_code, 0) << script << run.err;
      continue;
    }
    if (block.lines.empty() || block.lines[0].rfind("$ ", 0) != 0) continue;
    ++transcripts;
    // Each "$ " line is a command, the lines up to the next one what it prints.
    for (std::size_t i = 0; i < block.lines.size();) {
      const std::string command = block.lines[i].substr(2);
      std::string expected;
      for (++i; i < block.lines.size() && block.lines[i].rfind("$ ", 0) != 0; ++i)
        expected += block.lines[i] + "\n";
      SCOPED_TRACE(command);
      const RunResult run = run_quorvel({"-c", command}, shell);
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(comparable(run.out), comparable(expected));
    }
  }
  EXPECT_EQ(transcripts, 5);
}

// The README's "Size" paragraph: a run takes about the text of its files plus under a
// kilobyte per entry, and its example, the project's own src, stays near the truth (the
// figures are to be refreshed once they are a quarter off).
TEST(ReadmeSamplesTest, TheSizeOfARunIsAsTheReadmeSays) {
  QUORVEL_SKIP_FOR_WINDOWS_BUILD("the figures are those of this system's paths and files");
  const std::string readme = read_file(std::string(QUORVEL_SOURCE_DIR) + "/README.md");
  const std::string intro = "project's own `src`, ";
  const std::size_t at = readme.find(intro);
  ASSERT_NE(at, std::string::npos) << "no example in the Size paragraph";
  unsigned long entries = 0;
  unsigned long text_kib = 0;
  unsigned long run_kib = 0;
  ASSERT_EQ(std::sscanf(readme.c_str() + at + intro.size(),
                        "%lu entries and %lu KiB of text: %lu KiB per run", &entries, &text_kib,
                        &run_kib),
            3)
      << readme.substr(at, 120);

  const TempTree place;
  const std::string db = place.path("size.db");
  const RunResult run = run_quorvel({"src", "--format", "sqlite", "--db", db},
                                    {.cwd = std::string(QUORVEL_SOURCE_DIR)});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const TestDb tables(db);
  const std::vector<std::string> counted =
      tables.rows("SELECT count(*), coalesce(sum(length(CAST(content AS BLOB))), 0) FROM entries");
  ASSERT_EQ(counted.size(), 1U);
  const double real_entries = std::stod(counted[0].substr(0, counted[0].find('|')));
  const double text_bytes = std::stod(counted[0].substr(counted[0].find('|') + 1));
  const double run_bytes = static_cast<double>(stdfs::file_size(db));
  // The rule, whatever the tree: the text, under a kilobyte per entry, and the few pages
  // every database has.
  EXPECT_LE(run_bytes, text_bytes + 1024 * real_entries + 64 * 1024);
  const auto near = [](double real, double said) {
    return real <= said * 1.25 && real >= said / 1.25;
  };
  const std::string now = std::to_string(static_cast<long>(real_entries)) + " entries, " +
                          std::to_string(static_cast<long>(text_bytes / 1024)) + " KiB of text, " +
                          std::to_string(static_cast<long>(run_bytes / 1024)) + " KiB per run";
  EXPECT_TRUE(near(real_entries, static_cast<double>(entries))) << now;
  EXPECT_TRUE(near(text_bytes / 1024, static_cast<double>(text_kib))) << now;
  EXPECT_TRUE(near(run_bytes / 1024, static_cast<double>(run_kib))) << now;
}

}  // namespace
}  // namespace quorvel::testing
