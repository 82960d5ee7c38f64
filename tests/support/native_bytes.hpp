#pragma once

#include <string_view>

#include "platform/native_string.hpp"
#include "util/utf8.hpp"

namespace quorvel::testing {

// `bytes` as a native string that stays as invalid as the bytes are: on a system whose
// names are bytes, the bytes themselves; where they are UTF-16, each ill-formed piece of
// the UTF-8 becomes one unpaired surrogate, which shows as one U+FFFD as the piece would.
inline platform::NativeString from_bytes(std::string_view bytes) {
  if constexpr (sizeof(platform::NativeChar) == 1) {
    return platform::NativeString(bytes.begin(), bytes.end());
  } else {
    platform::NativeString out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
      const util::Utf8Step step = util::utf8_step(p, end);
      if (step.well_formed) {
        out += platform::from_text(std::string_view(reinterpret_cast<const char*>(p), step.length));
      } else {
        out.push_back(static_cast<platform::NativeChar>(0xDC00));
      }
      p += step.length;
    }
    return out;
  }
}

}  // namespace quorvel::testing
