#include "scan/content.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "platform/limits.hpp"
#include "platform/os_error.hpp"
#include "util/out_of_memory.hpp"
#include "util/utf8.hpp"

namespace quorvel::scan {
namespace {

constexpr std::uint64_t k_everything = std::numeric_limits<std::uint64_t>::max();
// Smallest step when a file turns out longer than its metadata said.
constexpr std::uint64_t k_min_growth = 64 * 1024;
// The most a file's claimed length is taken on trust for the first buffer: beyond it the
// buffer doubles as the bytes arrive, so a file that claims a gigabyte and holds six
// bytes costs a megabyte for a moment, not the gigabyte.
constexpr std::uint64_t k_first_buffer_most = 1024 * 1024;
// Files up to this long are read in one go, binary or not: for them a read of the sniffed
// prefix on its own would cost more, a second system call for every text, than it saves.
constexpr std::uint64_t k_read_in_one_go = 64 * 1024;

// The error of a buffer that could not be had. The run goes on from it, so the memory
// held back for the next failure is taken again first.
util::Error out_of_memory() {
  util::restore_out_of_memory_reserve();
  return platform::io_error(std::string(k_out_of_memory));
}

std::uint64_t default_buffer_limit() {
  const std::uint64_t addressable = std::string().max_size();
  const auto memory = platform::memory_capacity();
  return memory ? std::min(*memory, addressable) : addressable;
}

// What read_up_to() read.
struct Read {
  std::size_t size = 0;
  // It stopped after the sniffed prefix, which holds a NUL: the file is binary whatever
  // follows, so the rest is not read, and `size` tells nothing about the cap.
  bool binary = false;
};

// Reads from the start of `file` until `limit` bytes or its end into storage from `grow`
// (see ContentReader::grow_scratch). The metadata size plus one byte, which shows whether
// the file grew since, is the first guess of what is needed; the first buffer holds that
// much up to k_first_buffer_most, and each later one twice as much as the one before, so
// a file whose metadata claims more than it holds costs what it holds.
// Where more is wanted than k_read_in_one_go, the sniffed prefix is read first, and a NUL
// in it ends the read: of a binary file nothing more is measured or kept, and most of the
// bytes of a tree of programs and libraries are in such files.
template <class Grow>
util::Result<Read> read_up_to(WalkSystem& system, const platform::Handle& file, std::uint64_t limit,
                              std::uint64_t size_hint, std::uint64_t buffer_limit, Grow&& grow) {
  const std::uint64_t want = size_hint < limit ? size_hint + 1 : limit;
  std::uint64_t room = std::min(want, k_first_buffer_most);
  // A file too large for the memory this process may have is out of memory, whatever it
  // holds: the memory for all of it is asked for once, and given back untouched, so the
  // answer costs address space for a moment and never the pages.
  if (want > buffer_limit) return out_of_memory();
  if (want > room && !std::unique_ptr<char[]>(new (std::nothrow) char[want]))
    return out_of_memory();
  bool sniffed = want <= k_read_in_one_go;
  std::size_t have = 0;
  for (;;) {
    if (room > buffer_limit) return out_of_memory();
    char* data = grow(static_cast<std::size_t>(room), have);
    if (data == nullptr) return out_of_memory();
    while (have < room) {
      const std::size_t until = sniffed ? static_cast<std::size_t>(room) : k_sniff_limit;
      auto got = system.read_some(file, data + have, until - have);
      if (!got) return std::move(got).error();
      if (*got == 0) return Read{have};
      have += *got;
      // A short read that ends exactly at the length the metadata reported is the end of
      // the file: asking again would only return 0, one system call per file for nothing.
      // Files whose metadata says otherwise (growing files, /proc) are read to a real 0.
      if (have < want && have == size_hint) return Read{have};
      if (have == until && !sniffed) {
        sniffed = true;
        if (std::memchr(data, 0, have) != nullptr) return Read{have, true};
      }
    }
    if (room >= limit) return Read{have};
    room = std::min(limit, std::max(room * 2, k_min_growth));
  }
}

// Sniffs and measures the analysed data; `content` stays absent.
FileAnalysis measure_analysed(std::string_view data, bool truncated, bool* well_formed) {
  FileAnalysis result;
  result.truncated = truncated;
  const std::size_t sniff = std::min(data.size(), k_sniff_limit);
  if (sniff != 0 && std::memchr(data.data(), 0, sniff) != nullptr) {
    result.is_binary = true;
    return result;
  }
  const TextMeasure m = measure_decoded(data, well_formed);
  result.line_count = m.line_count;
  result.max_line_len = m.max_line_len;
  result.total_chars = m.total_chars;
  return result;
}

}  // namespace

FileAnalysis analyse_bytes(std::string data, bool truncated, bool keep_content) {
  bool well_formed = true;
  FileAnalysis result = measure_analysed(data, truncated, &well_formed);
  if (keep_content && !result.is_binary)
    result.content = well_formed ? std::move(data) : util::lossy(data);
  return result;
}

FileAnalysis read_failure(const util::Error& io) {
  FileAnalysis result;
  result.error = std::string(k_read_error_label) + ": " + io.message();
  return result;
}

ContentReader::ContentReader(std::uint64_t max_bytes, bool keep_content, WalkSystem& system)
    : ContentReader(max_bytes, keep_content, default_buffer_limit(), system) {}

ContentReader::ContentReader(std::uint64_t max_bytes, bool keep_content, std::uint64_t buffer_limit,
                             WalkSystem& system)
    : system_(&system),
      max_bytes_(max_bytes),
      // A cap no file can exceed reads everything, and must not wrap round to 0.
      read_limit_(max_bytes == 0 || max_bytes == k_everything ? k_everything : max_bytes + 1),
      keep_content_(keep_content),
      buffer_limit_(buffer_limit) {}

FileAnalysis ContentReader::analyse(const platform::Handle& file,
                                    const platform::Metadata& opened) {
  if (opened.type != platform::FileType::regular)
    return read_failure(platform::io_error(std::string("not a regular file")));
  return keep_content_ ? analyse_kept(file, opened.size) : analyse_measured(file, opened.size);
}

FileAnalysis ContentReader::analyse_kept(const platform::Handle& file, std::uint64_t size_hint) {
  // The bytes are read straight into the string that becomes `content`.
  std::string buffer;
  const auto grow = [&buffer](std::size_t size, std::size_t) -> char* {
    try {
      buffer.resize(size);
    } catch (const std::bad_alloc&) {
      std::string().swap(buffer);  // an assigned empty string would keep its buffer
      return nullptr;
    } catch (const std::length_error&) {
      std::string().swap(buffer);
      return nullptr;
    }
    return buffer.data();
  };
  auto got = read_up_to(*system_, file, read_limit_, size_hint, buffer_limit_, grow);
  if (!got) return read_failure(got.error());
  if (got->binary) return binary_outcome(file);
  const bool truncated = max_bytes_ > 0 && got->size > max_bytes_;
  const std::size_t analysed = truncated ? static_cast<std::size_t>(max_bytes_) : got->size;
  buffer.resize(analysed);
  // A file that shrank since its metadata was read leaves unused room behind; it would
  // stay allocated for the rest of the run.
  if (buffer.capacity() - analysed > analysed / 4 + 4096) {
    try {
      buffer.shrink_to_fit();
    } catch (const std::bad_alloc&) {
      // The larger buffer still holds the text.
    }
  }
  try {
    return analyse_bytes(std::move(buffer), truncated, true);
  } catch (const std::bad_alloc&) {
    // Only the text of ill-formed bytes needs a copy of its own, and it could not be had.
    return read_failure(out_of_memory());
  }
}

FileAnalysis ContentReader::analyse_measured(const platform::Handle& file,
                                             std::uint64_t size_hint) {
  auto got =
      read_up_to(*system_, file, read_limit_, size_hint, buffer_limit_,
                 [this](std::size_t size, std::size_t kept) { return grow_scratch(size, kept); });
  if (!got) return read_failure(got.error());
  if (got->binary) return binary_outcome(file);
  const bool truncated = max_bytes_ > 0 && got->size > max_bytes_;
  const std::size_t analysed = truncated ? static_cast<std::size_t>(max_bytes_) : got->size;
  return measure_analysed(std::string_view(scratch_.get(), analysed), truncated, nullptr);
}

FileAnalysis ContentReader::binary_outcome(const platform::Handle& file) {
  FileAnalysis result;
  result.is_binary = true;
  if (max_bytes_ == 0) return result;
  // The prefix is read on its own only under a cap longer than it, so the cap's offset
  // lies past the bytes read: whether the cap cut the file short is whether the file
  // holds a byte there, one byte read instead of everything up to it.
  char byte = 0;
  auto got = system_->read_at(file, max_bytes_, &byte, 1);
  if (!got) return read_failure(got.error());
  result.truncated = *got != 0;
  return result;
}

char* ContentReader::grow_scratch(std::size_t size, std::size_t kept) {
  if (size <= scratch_size_) return scratch_.get();
  // Grow geometrically so that a run of ever larger files costs few allocations, but
  // never past what one file can need.
  const auto most = static_cast<std::size_t>(std::min(read_limit_, buffer_limit_));
  const std::size_t floor = std::min<std::size_t>(most, k_min_growth);
  size = std::max({size, floor, std::min(most, scratch_size_ * 2)});
  std::unique_ptr<char[]> bigger(new (std::nothrow) char[size]);
  if (!bigger) return nullptr;
  if (kept != 0) std::memcpy(bigger.get(), scratch_.get(), kept);
  scratch_ = std::move(bigger);
  scratch_size_ = size;
  return scratch_.get();
}

}  // namespace quorvel::scan
