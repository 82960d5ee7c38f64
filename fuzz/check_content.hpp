#pragma once

// Properties of the content analysis on arbitrary bytes and caps. Header-only so that the
// libFuzzer target and the unit test that replays the kept inputs check the same thing.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/fs.hpp"
#include "reference_utf8.hpp"
#include "scan/content.hpp"
#include "util/utf8.hpp"

namespace quorvel::fuzz {

// The input's first byte picks the cap and the size the metadata claims; the rest is the
// file. Caps stay near the file's length, where the cut and the sniff limit matter.
struct ContentCase {
  std::uint64_t cap = 0;
  std::uint64_t claimed_size = 0;  // what the metadata says; the file may have changed
  std::uint64_t buffer_limit = 0;  // 0: no limit of our own
  std::string_view bytes;
};

inline ContentCase content_case(std::span<const std::uint8_t> input) {
  ContentCase c;
  if (input.empty()) return c;
  const unsigned selector = input[0];
  c.bytes = std::string_view(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
  const std::uint64_t n = c.bytes.size();
  switch (selector & 7U) {
    case 0:
      c.cap = 0;
      break;
    case 1:
      c.cap = n;
      break;
    case 2:
      c.cap = n > 0 ? n - 1 : 0;
      break;
    case 3:
      c.cap = n + 1;
      break;
    case 4:
      c.cap = (selector >> 3) + 1;
      break;
    case 5:
      c.cap = scan::k_sniff_limit;
      break;
    case 6:
      c.cap = UINT64_MAX;
      break;
    default:
      c.cap = n / 2 + 1;
      break;
  }
  switch ((selector >> 3) & 3U) {
    case 0:
      c.claimed_size = n;
      break;
    case 1:
      c.claimed_size = 0;
      break;  // grew since it was listed
    case 2:
      c.claimed_size = n * 2 + 100;
      break;  // shrank since it was listed
    default:
      c.claimed_size = n / 3;
      break;
  }
  // Now and then a buffer limit below what the file needs, to walk the refusal path.
  if ((selector >> 5) == 7U) c.buffer_limit = n / 2 + 1;
  return c;
}

// A regular file in memory holding `bytes`, read from its start.
class MemoryFile {
 public:
  MemoryFile() : fd_(::memfd_create("quorvel-fuzz", MFD_CLOEXEC)) {}
  [[nodiscard]] int raw_fd() const { return static_cast<int>(fd_.raw()); }
  [[nodiscard]] bool valid() const { return fd_.valid(); }
  bool fill(std::string_view bytes) {
    if (::ftruncate(raw_fd(), 0) != 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n =
          ::pwrite(raw_fd(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return rewind();
  }
  bool rewind() { return ::lseek(raw_fd(), 0, SEEK_SET) == 0; }
  [[nodiscard]] const platform::Handle& fd() const { return fd_; }

 private:
  platform::Handle fd_;
};

namespace detail {

inline std::string describe(const scan::FileAnalysis& a) {
  std::string s =
      "lines=" + std::to_string(a.line_count) + " longest=" + std::to_string(a.max_line_len) +
      " chars=" + std::to_string(a.total_chars) + " binary=" + (a.is_binary ? "1" : "0") +
      " truncated=" + (a.truncated ? "1" : "0");
  if (a.error) s += " error=" + *a.error;
  if (a.content) s += " content=" + std::to_string(a.content->size()) + "B";
  return s;
}

inline bool same_counts(const scan::FileAnalysis& a, const scan::FileAnalysis& b) {
  return a.line_count == b.line_count && a.max_line_len == b.max_line_len &&
         a.total_chars == b.total_chars && a.is_binary == b.is_binary &&
         a.truncated == b.truncated && a.error == b.error;
}

// What the reference makes of the analysed data (the data after the cap), once per input.
struct Expected {
  bool nul = false;
  std::string text;
  ReferenceMeasure measure;
};

inline Expected expected_for(std::string_view analysed) {
  Expected e;
  e.nul = analysed.substr(0, scan::k_sniff_limit).find('\0') != std::string_view::npos;
  if (!e.nul) {
    e.text = reference_lossy(analysed);
    e.measure = reference_measure(e.text);
  }
  return e;
}

// Every property of one analysis.
inline std::optional<std::string> check_outcome(const scan::FileAnalysis& got,
                                                const Expected& expected, bool truncated,
                                                bool content_expected) {
  if (got.error) return "unexpected read error: " + *got.error;
  if (got.truncated != truncated) return std::string("truncated flag wrong");
  if (got.is_binary != expected.nul)
    return std::string("binary exactly when a NUL is sniffed: broken");
  if (expected.nul) {
    if (got.content) return std::string("binary file kept content");
    if (got.line_count != 0 || got.max_line_len != 0 || got.total_chars != 0)
      return std::string("binary file has counts");
    return std::nullopt;
  }
  const std::string& expected_text = expected.text;
  if (content_expected) {
    if (!got.content) return std::string("text file without content");
    if (*got.content != expected_text) return std::string("content is not the lossy decoding");
    if (!reference_is_valid(*got.content)) return std::string("content is not valid UTF-8");
    if (util::lossy(*got.content) != *got.content)
      return std::string("decoding the content again changed it");
  } else if (got.content) {
    return std::string("measure-only analysis kept content");
  }
  const ReferenceMeasure& m = expected.measure;
  if (expected_text.empty()) {
    if (got.line_count != 0 || got.max_line_len != 0 || got.total_chars != 0)
      return std::string("empty text has counts");
    return std::nullopt;
  }
  if (got.line_count != m.line_feeds + 1) return std::string("line_count != line feeds + 1");
  if (got.total_chars != m.scalars - m.line_feeds)
    return std::string("total_chars != scalar values - line feeds");
  if (got.max_line_len != m.longest_line)
    return std::string("max_line_len is not the longest line");
  if (got.max_line_len > got.total_chars) return std::string("max_line_len > total_chars");
  return std::nullopt;
}

}  // namespace detail

// Empty when every property holds; otherwise what broke.
inline std::optional<std::string> check_content(std::span<const std::uint8_t> input) {
  const ContentCase c = content_case(input);
  const std::uint64_t n = c.bytes.size();
  const bool truncated = c.cap > 0 && n > c.cap;
  const std::string_view analysed = truncated ? c.bytes.substr(0, c.cap) : c.bytes;

  const detail::Expected expected = detail::expected_for(analysed);
  const scan::FileAnalysis direct = scan::analyse_bytes(std::string(analysed), truncated);
  if (auto bad = detail::check_outcome(direct, expected, truncated, true))
    return "analyse_bytes: " + *bad + " (" + detail::describe(direct) + ")";
  const scan::FileAnalysis direct_measured =
      scan::analyse_bytes(std::string(analysed), truncated, false);
  if (!detail::same_counts(direct, direct_measured) || direct_measured.content)
    return "analyse_bytes without content differs: " + detail::describe(direct_measured);

  static MemoryFile file;
  if (!file.valid() || !file.fill(c.bytes)) return std::nullopt;  // nothing to test here
  const platform::Metadata claimed{
      .type = platform::FileType::regular, .size = c.claimed_size, .identity = {}};
  for (const bool keep : {true, false}) {
    if (!file.rewind()) return std::nullopt;
    scan::ContentReader reader = c.buffer_limit == 0
                                     ? scan::ContentReader(c.cap, keep)
                                     : scan::ContentReader(c.cap, keep, c.buffer_limit);
    const scan::FileAnalysis got = reader.analyse(file.fd(), claimed);
    const std::string mode = keep ? "reader keeping content: " : "reader measuring only: ";
    // Only a buffer limit of our own may refuse a file, and then as the read-failed outcome.
    if (got.error && c.buffer_limit != 0) {
      if (*got.error != "read error: out of memory") return mode + "refusal text: " + *got.error;
      if (got.line_count != 0 || got.is_binary || got.truncated || got.content)
        return mode + "refusal is not the read-failed outcome";
      continue;
    }
    if (auto bad = detail::check_outcome(got, expected, truncated, keep))
      return mode + *bad + " (" + detail::describe(got) + ")";
    if (!detail::same_counts(got, direct)) return mode + "counts differ from analyse_bytes";
  }
  return std::nullopt;
}

}  // namespace quorvel::fuzz
