/*
 * Converts between UTF-16 and UTF-8 by way of single code points. Going out, decode_utf16 joins
 * surrogate pairs and passes each scalar to append_utf8; to_text ignores its verdict, while
 * exact_utf8 turns a false one into no result. Coming in, from_text decodes one step at a time and
 * splits what lies above U+FFFF into a pair. Ill-formed input becomes U+FFFD in both directions.
 */
#include <cstdint>

#include "platform/native_string.hpp"
#include "util/utf8.hpp"

namespace quorvel::platform {
namespace {

constexpr char32_t k_replacement = 0xFFFD;

bool is_high_surrogate(char32_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(char32_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Expects a scalar value, since it checks neither for surrogates nor for the upper limit. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Walks the UTF-16 units, calling `emit` with each scalar value; an unpaired surrogate
// comes out as U+FFFD and makes the result false.
template <class Emit>
bool decode_utf16(NativeStringView native, Emit emit) {
  bool exact = true;
  for (std::size_t i = 0; i < native.size(); ++i) {
    const char32_t u = static_cast<char16_t>(native[i]);
    if (is_high_surrogate(u) && i + 1 < native.size() &&
        is_low_surrogate(static_cast<char16_t>(native[i + 1]))) {
      const char32_t low = static_cast<char16_t>(native[++i]);
      // Each half carries ten bits: D834 DD1E gives 10000 + (34 << 10) + 11E = 1D11E, in hex.
      emit(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
    } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
      emit(k_replacement);
      exact = false;
    } else {
      emit(u);
    }
  }
  return exact;
}

}  // namespace

std::string to_text(NativeStringView native) {
  std::string out;
  out.reserve(native.size());
  decode_utf16(native, [&](char32_t c) { append_utf8(out, c); });
  return out;
}

std::optional<std::string> exact_utf8(NativeStringView native) {
  // A NUL would decode as a valid scalar, so it has to be refused separately.
  if (native.find(L'\0') != NativeStringView::npos) return std::nullopt;
  std::string out;
  out.reserve(native.size());
  if (!decode_utf16(native, [&](char32_t c) { append_utf8(out, c); })) return std::nullopt;
  return out;
}

NativeString from_text(std::string_view text) {
  NativeString out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const util::Utf8Step step = util::utf8_step(p, end);
    char32_t c = k_replacement;
    if (step.well_formed) {
      // Indexed by sequence length, the mask strips the length bits from the lead byte; F0 9F 98
      // 80 gives 0, 1F, 7D8, then 1F600.
      static constexpr unsigned char k_lead_mask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
      c = p[0] & k_lead_mask[step.length];
      for (std::uint32_t k = 1; k < step.length; ++k) c = (c << 6) | (p[k] & 0x3Fu);
    }
    p += step.length;
    if (c >= 0x10000) {
      // 1F600 less 10000 is F600: the upper ten bits, 3D, make D83D and the lower ten, 200, make
      // DE00.
      out.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(c));
    }
  }
  return out;
}

}  // namespace quorvel::platform
