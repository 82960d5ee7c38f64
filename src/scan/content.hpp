#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/fs.hpp"
#include "scan/model.hpp"
#include "util/error.hpp"

namespace quorvel::scan {

// Leading bytes of the analysed data searched for a NUL.
inline constexpr std::size_t k_sniff_limit = 8192;
// Begins every read-failure text, followed by ": " and the I/O error text.
inline constexpr std::string_view k_read_error_label = "read error";

// Line, longest-line and character counts of a text by the line model: an empty text has
// no lines; otherwise one line more than it has line feeds.
struct TextMeasure {
  std::uint64_t line_count = 0;
  std::uint64_t max_line_len = 0;
  std::uint64_t total_chars = 0;
};
// `text` must be valid UTF-8.
TextMeasure measure_text(std::string_view text);

// The analysis of data already read and capped: sniff, decode, measure. The string
// becomes `content` when `keep_content` holds (valid UTF-8 is not copied).
FileAnalysis analyse_bytes(std::string data, bool truncated, bool keep_content = true);

// The read-failed outcome for an I/O error.
FileAnalysis read_failure(const util::Error& io);

// Reads and analyses regular files under one cap. Reads at most cap + 1 bytes of each
// file, so a huge file costs no more than the cap. When content is not kept, one buffer
// is reused for every file and nothing of a file's text outlives its analysis.
class ContentReader {
 public:
  ContentReader(std::uint64_t max_bytes, bool keep_content);

  // `file` is an open handle and `opened` its own metadata; anything but a regular
  // file (it may have been swapped since it was listed) is a read failure.
  FileAnalysis analyse(const platform::Fd& file, const platform::Metadata& opened);

 private:
  std::uint64_t max_bytes_;
  bool keep_content_;
  std::string scratch_;  // reused when content is not kept
};

// Opens `path` without following a final link or blocking, and analyses it.
FileAnalysis analyse_file(const platform::NativeString& path, std::uint64_t max_bytes,
                          bool keep_content = true);

}  // namespace quorvel::scan
