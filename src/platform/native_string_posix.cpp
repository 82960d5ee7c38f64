/*
 * Treats native strings as plain bytes: to_text replaces what is not UTF-8, exact_utf8 refuses it,
 * and from_text copies without checking.
 */
#include "platform/native_string.hpp"
#include "util/utf8.hpp"

namespace quorvel::platform {

std::string to_text(NativeStringView native) {
  return util::lossy(native);
}

std::optional<std::string> exact_utf8(NativeStringView native) {
  if (!util::is_valid_utf8(native) || native.find('\0') != NativeStringView::npos)
    return std::nullopt;
  return std::string(native);
}

NativeString from_text(std::string_view text) {
  return NativeString(text);
}

}  // namespace quorvel::platform
