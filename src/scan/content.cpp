#include "scan/content.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "util/utf8.hpp"

namespace quorvel::scan {
namespace {

constexpr std::uint64_t k_no_limit = std::numeric_limits<std::uint64_t>::max();

std::uint64_t count_scalars(const char* data, std::size_t size) {
  std::uint64_t continuation = 0;
  for (std::size_t i = 0; i < size; ++i)
    continuation += (static_cast<unsigned char>(data[i]) & 0xC0u) == 0x80u;
  return size - continuation;
}

// Reads from the start of `file` until `limit` bytes or the end, growing `buffer` from a
// first guess of `size_hint` + 1 bytes. Returns the number of bytes read.
util::Result<std::size_t> read_capped(const platform::Fd& file, std::uint64_t limit,
                                      std::uint64_t size_hint, std::string& buffer) {
  try {
    std::uint64_t want = size_hint < limit ? size_hint + 1 : limit;
    std::size_t have = 0;
    for (;;) {
      if (want > buffer.max_size()) return platform::io_error(std::string("out of memory"));
      if (buffer.size() < want) buffer.resize(static_cast<std::size_t>(want));
      const std::size_t room = static_cast<std::size_t>(want) - have;
      auto got = platform::read_some(file, buffer.data() + have, room);
      if (!got) return std::move(got).error();
      if (*got == 0) return have;
      have += *got;
      if (have == want) {
        if (want >= limit) return have;
        want = std::min<std::uint64_t>(limit, want * 2);
      }
    }
  } catch (const std::bad_alloc&) {
    buffer = std::string();
    return platform::io_error(std::string("out of memory"));
  } catch (const std::length_error&) {
    buffer = std::string();
    return platform::io_error(std::string("out of memory"));
  }
}

}  // namespace

TextMeasure measure_text(std::string_view text) {
  TextMeasure m;
  if (text.empty()) return m;
  const char* p = text.data();
  const char* end = p + text.size();
  for (;;) {
    const auto* nl =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* line_end = nl != nullptr ? nl : end;
    const std::uint64_t len = count_scalars(p, static_cast<std::size_t>(line_end - p));
    ++m.line_count;
    m.total_chars += len;
    m.max_line_len = std::max(m.max_line_len, len);
    if (nl == nullptr) break;
    p = nl + 1;
  }
  return m;
}

FileAnalysis analyse_bytes(std::string data, bool truncated, bool keep_content) {
  FileAnalysis result;
  result.truncated = truncated;
  const std::size_t sniff = std::min(data.size(), k_sniff_limit);
  if (std::memchr(data.data(), 0, sniff) != nullptr) {
    result.is_binary = true;
    return result;
  }
  util::make_valid_utf8(data);
  const TextMeasure m = measure_text(data);
  result.line_count = m.line_count;
  result.max_line_len = m.max_line_len;
  result.total_chars = m.total_chars;
  if (keep_content) result.content = std::move(data);
  return result;
}

FileAnalysis read_failure(const util::Error& io) {
  FileAnalysis result;
  result.error = std::string(k_read_error_label) + ": " + io.message();
  return result;
}

ContentReader::ContentReader(std::uint64_t max_bytes, bool keep_content)
    : max_bytes_(max_bytes), keep_content_(keep_content) {}

FileAnalysis ContentReader::analyse(const platform::Fd& file, const platform::Metadata& opened) {
  if (opened.type != platform::FileType::regular)
    return read_failure(platform::io_error(std::string("not a regular file")));
  const std::uint64_t limit = max_bytes_ == 0 ? k_no_limit : max_bytes_ + 1;
  std::string kept;
  std::string& buffer = keep_content_ ? kept : scratch_;
  auto got = read_capped(file, limit, opened.size, buffer);
  if (!got) return read_failure(got.error());
  const std::uint64_t n = *got;
  const bool truncated = max_bytes_ > 0 && n > max_bytes_;
  const std::size_t analysed = static_cast<std::size_t>(truncated ? max_bytes_ : n);
  if (keep_content_) {
    buffer.resize(analysed);
    return analyse_bytes(std::move(buffer), truncated, true);
  }
  // Measuring only: work on a view of the scratch buffer and keep nothing.
  const std::string_view data(buffer.data(), analysed);
  FileAnalysis result;
  result.truncated = truncated;
  if (std::memchr(data.data(), 0, std::min(data.size(), k_sniff_limit)) != nullptr) {
    result.is_binary = true;
    return result;
  }
  TextMeasure m;
  if (util::is_valid_utf8(data)) {
    m = measure_text(data);
  } else {
    m = measure_text(util::lossy(data));
  }
  result.line_count = m.line_count;
  result.max_line_len = m.max_line_len;
  result.total_chars = m.total_chars;
  return result;
}

FileAnalysis analyse_file(const platform::NativeString& path, std::uint64_t max_bytes,
                          bool keep_content) {
  auto file = platform::open_file(path);
  if (!file) return read_failure(file.error());
  auto opened = platform::metadata_of(*file);
  if (!opened) return read_failure(opened.error());
  ContentReader reader(max_bytes, keep_content);
  return reader.analyse(*file, *opened);
}

}  // namespace quorvel::scan
