#pragma once

#include <string>

namespace quorvel::testing {

// Pieces of the reports as users see them, written out by hand so that end-to-end tests
// compare the program against fixed text rather than against its own writers.

inline const std::string k_csv_header =
    "rel_path,kind,size_bytes,line_count,max_line_len,total_chars,is_binary,truncated,error\n";

inline const std::string k_tee = "\u251C\u2500\u2500 ";
inline const std::string k_elbow = "\u2514\u2500\u2500 ";
inline const std::string k_pipe = "\u2502   ";

// One line of the drawn tree: the ancestors' prefix, the branch, the node's text.
inline std::string tree_line(const std::string& prefix, bool last, const std::string& text) {
  return prefix + (last ? k_elbow : k_tee) + text + "\n";
}

inline const std::string k_block_end = std::string(73, '=') + "\n\n";

// One block of the text report's files section.
inline std::string file_block(const std::string& rel_path, const std::string& meta,
                              const std::string& body) {
  return "==== PATH " + std::string(64, '=') + "\n" + rel_path + "\n---- CONTENT " +
         std::string(61, '-') + "\n[meta] " + meta + "\n\n" + body + "\n" + k_block_end;
}

}  // namespace quorvel::testing
