/*
 * Replays the bytes on a grid of cells that grows row by row, then joins each row into a line. A
 * cell holds the bytes of one character, so overwriting after a carriage return replaces whole
 * characters: "abc\rX" gives "Xbc".
 */
#include "support/screen.hpp"

namespace quorvel::testing {
namespace {

// The lead byte tells the length: 0xC3 gives 2, 0xE2 gives 3. A stray continuation byte counts as
// 1.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::vector<std::string> screen_lines(std::string_view bytes) {
  std::vector<std::vector<std::string>> rows(1);
  std::size_t row = 0;
  std::size_t column = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    if (c == '\r') {
      column = 0;
      ++i;
    } else if (c == '\n') {
      ++row;
      column = 0;
      if (rows.size() <= row) rows.resize(row + 1);
      ++i;
    } else if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) >= 0x20 &&
             static_cast<unsigned char>(bytes[j]) <= 0x3F)
        ++j;
      if (j < bytes.size() && bytes[j] == 'K' && rows[row].size() > column)
        rows[row].resize(column);
      // Steps past the final byte; for a sequence cut off at the end, i passes the size and the
      // loop ends.
      i = j + 1;
    } else {
      const std::size_t length = sequence_length(static_cast<unsigned char>(c));
      std::vector<std::string>& cells = rows[row];
      if (cells.size() <= column) cells.resize(column + 1, " ");
      cells[column++] = std::string(bytes.substr(i, length));
      i += length;
    }
  }
  std::vector<std::string> lines;
  for (const std::vector<std::string>& cells : rows) {
    std::string line;
    for (const std::string& cell : cells) line += cell;
    // For a row of blanks the search gives npos, and npos + 1 is 0, so the whole line goes.
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace quorvel::testing
