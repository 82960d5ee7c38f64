#include "util/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace quorvel::util {
namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at `s[i]`, or 0 when it is ill-formed; in
// that case `*subpart` receives the length of the maximal ill-formed subpart (at least 1).
std::size_t sequence_length(const unsigned char* s, std::size_t n, std::size_t i,
                            std::size_t* subpart) {
  const unsigned char b0 = s[i];
  std::size_t need = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;  // no overlongs
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    *subpart = 1;
    return 0;
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= n) break;
    const unsigned char b = s[i + k];
    const unsigned char l = k == 1 ? lo : 0x80;
    const unsigned char h = k == 1 ? hi : 0xBF;
    if (b < l || b > h) break;
  }
  if (k == need + 1) return need + 1;
  *subpart = k;
  return 0;
}

// Skips a run of ASCII bytes eight at a time.
std::size_t skip_ascii(const unsigned char* s, std::size_t n, std::size_t i) {
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, s + i, 8);
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < n && s[i] < 0x80) ++i;
  return i;
}

}  // namespace

std::size_t valid_utf8_prefix(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    i = skip_ascii(s, n, i);
    if (i >= n) break;
    std::size_t subpart = 0;
    const std::size_t len = sequence_length(s, n, i, &subpart);
    if (len == 0) return i;
    i += len;
  }
  return n;
}

std::string lossy(std::string_view bytes) {
  std::size_t good = valid_utf8_prefix(bytes);
  if (good == bytes.size()) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t run_start = i;
    i = skip_ascii(s, n, i);
    std::size_t subpart = 0;
    while (i < n) {
      const std::size_t len = sequence_length(s, n, i, &subpart);
      if (len == 0) break;
      i += len;
      i = skip_ascii(s, n, i);
    }
    out.append(bytes.substr(run_start, i - run_start));
    if (i < n) {
      out.append(k_replacement);
      i += subpart;
    }
  }
  return out;
}

void make_valid_utf8(std::string& text) {
  if (valid_utf8_prefix(text) == text.size()) return;
  text = lossy(text);
}

}  // namespace quorvel::util
