#include "platform/process.hpp"
#include "platform/windows_support.hpp"

// After windows.h, which it builds on.
#include <shellapi.h>

namespace quorvel::platform {

std::vector<NativeString> command_line_words(int, char**) {
  // The arguments of main went through the ANSI code page, which cannot hold every name;
  // the UTF-16 command line is what the caller actually passed.
  std::vector<NativeString> words;
  int count = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (argv == nullptr) return words;
  for (int i = 0; i < count; ++i) words.emplace_back(argv[i]);
  ::LocalFree(argv);
  return words;
}

std::optional<std::string> environment_variable(std::string_view name) {
  const NativeString wide_name = from_text(name);
  NativeString value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD got = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                static_cast<DWORD>(value.size()));
    if (got == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // Too small a buffer gives the size needed, terminator included.
    if (got < value.size()) {
      value.resize(got);
      return to_text(value);
    }
    value.resize(got);
  }
}

void ignore_write_signals() {}

}  // namespace quorvel::platform
