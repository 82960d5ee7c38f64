#include "main/program_name.hpp"

#include <string_view>

#include "main/help.hpp"
#include "util/utf8.hpp"

namespace quorvel::cli {

std::string program_name(const char* argv0) {
  if (argv0 == nullptr) return std::string(k_command_name);
  // The last component that names something: "dir/" ends in "dir", "./" and ".." name
  // nothing usable.
  std::string_view rest = argv0;
  std::string_view last;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    if (!component.empty() && component != ".") last = component;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (last.empty() || last == ".." || !util::is_valid_utf8(last)) {
    return std::string(k_command_name);
  }
  return std::string(last);
}

}  // namespace quorvel::cli
