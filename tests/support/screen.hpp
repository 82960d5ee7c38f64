#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::testing {

// What a terminal shows after these bytes: a carriage return goes back to the start of
// the line, a line feed to the start of the next one (as with the usual output
// processing), ESC [ K blanks the rest of the line, other escape sequences are dropped,
// and every other character (a whole UTF-8 sequence) fills one cell. The lines come back
// without trailing blanks, and without the empty lines below the last written one.
std::vector<std::string> screen_lines(std::string_view bytes);

}  // namespace quorvel::testing
