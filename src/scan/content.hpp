#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/fs.hpp"
#include "platform/handle.hpp"
#include "platform/native_string.hpp"
#include "scan/measure.hpp"
#include "scan/model.hpp"
#include "scan/walk_system.hpp"
#include "util/error.hpp"

namespace quorvel::scan {

// Leading bytes of the analysed data searched for a NUL.
inline constexpr std::size_t k_sniff_limit = 8192;
// Begins every read-failure text, followed by ": " and the I/O error text.
inline constexpr std::string_view k_read_error_label = "read error";
// The I/O error text of a buffer that cannot be had.
inline constexpr std::string_view k_out_of_memory = "out of memory";

// The analysis of data already read and capped: sniff, decode, measure. The string
// becomes `content` when `keep_content` holds (valid UTF-8 is not copied).
FileAnalysis analyse_bytes(std::string data, bool truncated, bool keep_content = true);

// The read-failed outcome for an I/O error.
FileAnalysis read_failure(const util::Error& io);

// Reads and analyses regular files under one cap. Reads at most cap + 1 bytes of each
// file, so a huge file costs no more than the cap, and of a long binary file its sniffed
// prefix and, where there is a cap, the one byte that tells whether it exceeds it. The
// buffer grows as the bytes arrive, so a file costs what it holds, whatever length its
// metadata claims. When content is not kept, one buffer is reused for every file and
// nothing of a file's text outlives its analysis. One reader per thread.
class ContentReader {
 public:
  // `buffer_limit`: the largest buffer worth asking for; a file needing more is out of
  // memory. Without one, physical memory plus swap.
  ContentReader(std::uint64_t max_bytes, bool keep_content,
                WalkSystem& system = WalkSystem::real());
  ContentReader(std::uint64_t max_bytes, bool keep_content, std::uint64_t buffer_limit,
                WalkSystem& system = WalkSystem::real());

  // `file` is an open handle and `opened` its own metadata; anything but a regular
  // file (it may have been swapped since it was listed) is a read failure.
  FileAnalysis analyse(const platform::Handle& file, const platform::Metadata& opened);

  // The bytes of the buffer the reader keeps for the next file (none when it keeps
  // content, where each file's text has a buffer of its own).
  [[nodiscard]] std::size_t buffer_bytes() const { return scratch_size_; }

 private:
  FileAnalysis analyse_kept(const platform::Handle& file, std::uint64_t size_hint);
  FileAnalysis analyse_measured(const platform::Handle& file, std::uint64_t size_hint);
  // The outcome of a file found binary by its sniffed prefix alone.
  FileAnalysis binary_outcome(const platform::Handle& file);
  // Storage for `size` bytes whose first `kept` bytes are those held so far; null when
  // it cannot be had.
  char* grow_scratch(std::size_t size, std::size_t kept);

  WalkSystem* system_;
  std::uint64_t max_bytes_;
  std::uint64_t read_limit_;  // bytes worth reading: cap + 1, or everything
  bool keep_content_;
  std::uint64_t buffer_limit_;
  std::unique_ptr<char[]> scratch_;  // reused when content is not kept; never zero-filled
  std::size_t scratch_size_ = 0;
};

}  // namespace quorvel::scan
