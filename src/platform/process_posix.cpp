/*
 * Copies argv, looks up environment variables and sets signal dispositions through the C library.
 */
#include <csignal>
#include <cstdlib>

#include "platform/process.hpp"

namespace quorvel::platform {

std::vector<NativeString> command_line_words(int argc, char** argv) {
  std::vector<NativeString> words;
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) words.emplace_back(argv[i]);
  return words;
}

std::optional<std::string> environment_variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return to_text(value);
}

void ignore_write_signals() {
  // Once ignored, these signals no longer end the process: the write returns -1 with EPIPE or
  // EFBIG.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace quorvel::platform
