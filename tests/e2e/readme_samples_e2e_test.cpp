// The README's samples stay true: the commands of its "What it prints" section are run as
// a reader would run them, in order, and what they print is compared with the text shown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_quorvel.hpp"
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

// What may differ between the README and a run of its own: the times of the runs, the
// file system's directory sizes, and the padding of columns around them.
std::string comparable(const std::string& text) {
  static const std::regex time(
      R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)?\+00:00)");
  static const std::regex dir_size(",dir,[0-9]+,");
  static const std::regex spaces(" +");
  std::string out = std::regex_replace(text, time, "TIME");
  out = std::regex_replace(out, dir_size, ",dir,SIZE,");
  out = std::regex_replace(out, spaces, " ");
  return std::regex_replace(out, std::regex(" \n"), "\n");
}

TEST(ReadmeSamplesTest, EveryCommandPrintsWhatTheReadmeShows) {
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

}  // namespace
}  // namespace quorvel::testing
