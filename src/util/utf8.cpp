/*
 * Decodes, validates and repairs UTF-8 on top of utf8_step, which judges one sequence or
 * ill-formed subpart at a time. Validation and repair skip ASCII runs in blocks and step only
 * through bytes from 0x80 up. The repair starts where the validator stopped, so the good prefix is
 * not judged twice.
 */
#include "util/utf8.hpp"

#include "util/ascii_scan.hpp"

namespace quorvel::util {
namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

// Returns the first byte from 0x80 up, or `end`. A block is read only while a whole one fits, so
// the last few bytes are tested singly.
const unsigned char* skip_ascii(const unsigned char* p, const unsigned char* end) {
  while (static_cast<std::size_t>(end - p) >= k_scan_block) {
    const std::size_t k = first_non_ascii(p);
    p += k;
    if (k != k_scan_block) return p;
  }
  while (p < end && *p < 0x80) ++p;
  return p;
}

}  // namespace

char32_t scalar_value(const unsigned char* p, Utf8Step step) noexcept {
  if (!step.well_formed) return U'\uFFFD';
  if (step.length == 1) return p[0];
  // The lead keeps the bits below its length marker: 5, 4 or 3 of them.
  auto value = static_cast<char32_t>(p[0] & (0x7Fu >> step.length));
  // For E2 82 AC the lead gives 2, then the loop makes 0x82 and 0x20AC.
  for (std::uint32_t i = 1; i < step.length; ++i) value = (value << 6) | (p[i] & 0x3Fu);
  return value;
}

std::u32string decode_scalars(std::string_view bytes) {
  std::u32string out;
  // Each step takes at least one byte, so there are never more scalar values than bytes.
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    const Utf8Step step = utf8_step(p, end);
    out.push_back(scalar_value(p, step));
    p += step.length;
  }
  return out;
}

std::string_view first_sequence(std::string_view bytes) {
  if (bytes.empty()) return bytes;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  return bytes.substr(0, utf8_step(p, p + bytes.size()).length);
}

std::size_t valid_utf8_prefix(std::string_view bytes) {
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = begin + bytes.size();
  const unsigned char* p = begin;
  for (;;) {
    p = skip_ascii(p, end);
    // Characters outside ASCII tend to come in runs; stay here while they do.
    while (p < end && *p >= 0x80) {
      const Utf8Step step = utf8_step(p, end);
      if (!step.well_formed) return static_cast<std::size_t>(p - begin);
      p += step.length;
    }
    if (p == end) return bytes.size();
  }
}

std::string lossy(std::string_view bytes) {
  const std::size_t valid = valid_utf8_prefix(bytes);
  if (valid == bytes.size()) return std::string(bytes);
  std::string out;
  // Room for a few replacements beyond the input; each ill-formed byte can grow to three.
  out.reserve(bytes.size() + bytes.size() / 8 + 16);
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = begin + bytes.size();
  const unsigned char* p = begin + valid;
  const unsigned char* run = begin;  // start of the well-formed bytes not yet copied
  while (p < end) {
    if (*p < 0x80) {
      p = skip_ascii(p, end);
      continue;
    }
    const Utf8Step step = utf8_step(p, end);
    if (!step.well_formed) {
      // Flushes the good bytes before the subpart; the next run starts just past it, so the bad
      // bytes are never copied.
      out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
      out.append(k_replacement);
      run = p + step.length;
    }
    p += step.length;
  }
  // Input ending in an ill-formed subpart leaves `run` at `end`, and this appends nothing.
  out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(end - run));
  return out;
}

}  // namespace quorvel::util
