// Prints the system's text for each error code on the command line, one per line, as the
// program's own error reports show it.
#include <cstdlib>
#include <string>

#include "platform/os_error.hpp"
#include "platform/streams.hpp"

int main(int argc, char** argv) {
  std::string out;
  for (int i = 1; i < argc; ++i)
    out += quorvel::platform::OsError(std::atoi(argv[i])).text() + "\n";
  return quorvel::platform::write_all(quorvel::platform::Stream::output, out) ? 0 : 1;
}
