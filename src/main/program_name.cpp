#include "main/program_name.hpp"

#include "main/help.hpp"
#include "platform/path.hpp"

namespace quorvel::cli {

std::string program_name(platform::NativeStringView argv0) {
  // The last name that names something: "dir/" ends in "dir", "./" and ".." name
  // nothing usable.
  const platform::PathParts parts = platform::split_path(argv0);
  platform::NativeStringView last;
  for (const platform::NativeStringView name : parts.names) {
    if (name != platform::from_text(".")) last = name;
  }
  std::optional<std::string> text = platform::exact_utf8(last);
  if (last.empty() || !text || *text == "..") return std::string(k_command_name);
  return *std::move(text);
}

}  // namespace quorvel::cli
