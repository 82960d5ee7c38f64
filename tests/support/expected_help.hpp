#pragma once

#include <string>
#include <string_view>

namespace quorvel::testing {

// The help screen as users must see it, written out by hand so that a test compares the
// program against the fixed text rather than against its own table.
inline std::string expected_help_screen(std::string_view program_name) {
  return "Quorvel: tree + content exporter\n"
         "\n"
         "Usage: " +
         std::string(program_name) +
         " [OPTIONS] [PATH]\n"
         "\n"
         "Arguments:\n"
         "  [PATH]  Root path to scan [default: .]\n"
         "\n"
         "Options:\n"
         "      --all                    Include hidden files/folders\n"
         "      --depth <DEPTH>          Limit traversal depth\n"
         "      --head <HEAD>            Preview: first N lines [default: 0]\n"
         "      --tail <TAIL>            Preview: last N lines [default: 0]\n"
         "      --full                   Show full content\n"
         "      --format <FORMAT>        Output format [default: tree] [possible values: tree, "
         "text, csv, sqlite]\n"
         "      --out <OUT>              Write output to file\n"
         "      --db <DB>                SQLite database path (required for sqlite)\n"
         "      --max-bytes <MAX_BYTES>  Max bytes to read per file [default: 2000000]\n"
         "  -h, --help                   Print help\n"
         "  -V, --version                Print version\n";
}

}  // namespace quorvel::testing
