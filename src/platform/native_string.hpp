#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::platform {

// A path or a command-line word as the operating system holds it: bytes on POSIX (which
// need not be UTF-8), UTF-16 code units on Windows (which need not be paired).
#if defined(_WIN32)
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif
using NativeString = std::basic_string<NativeChar>;
using NativeStringView = std::basic_string_view<NativeChar>;

// The one conversion used to show a native string: invalid UTF-8 (each maximal ill-formed
// subpart) or an unpaired surrogate becomes U+FFFD. Well-formed input converts exactly.
std::string to_text(NativeStringView native);

// The exact UTF-8 form, or nothing when there is none (invalid UTF-8, an unpaired
// surrogate) or the string holds a NUL, which no path can contain.
std::optional<std::string> exact_utf8(NativeStringView native);

// UTF-8 text in native form. On POSIX the bytes are taken as they are; on Windows an
// invalid sequence becomes U+FFFD.
NativeString from_text(std::string_view text);

}  // namespace quorvel::platform
