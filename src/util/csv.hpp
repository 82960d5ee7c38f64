#pragma once

// Hand-written: the output is fixed byte for byte, and a library would add a dependency to do less.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "util/error.hpp"
#include "util/text_pieces.hpp"

namespace quorvel::util {

// One pass over the bytes: find_first_of looks each byte up in the set of four with a
// call of its own, which made this check most of the time a large table takes.
inline bool csv_needs_quotes(std::string_view field) {
  for (const char c : field)
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  return false;
}

// Appends `field` bare, or in double quotes with each inner quote doubled when it holds a
// comma, a double quote, a carriage return or a line feed. `Out` is a string, or a
// LengthCounter when only the size is wanted.
template <class Out>
void append_csv_field(Out& out, std::string_view field) {
  if (!csv_needs_quotes(field)) {
    out.append(field);
    return;
  }
  out.push_back('"');
  for (;;) {
    const std::size_t quote = field.find('"');
    if (quote == std::string_view::npos) break;
    out.append(field.substr(0, quote + 1));
    out.push_back('"');
    field.remove_prefix(quote + 1);
  }
  out.append(field);
  out.push_back('"');
}

// Appends one record: the fields joined by ",", then a line feed.
template <class Out>
void append_csv_record(Out& out, std::span<const std::string_view> fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) out.push_back(',');
    append_csv_field(out, fields[i]);
  }
  out.push_back('\n');
}

// Writes records of ","-separated fields, each ended by a line feed, into memory. Every
// record must have as many fields as the first.
class CsvWriter {
 public:
  // `expected_size`: the bytes the finished table is expected to take, reserved up front.
  explicit CsvWriter(std::size_t expected_size = 0);

  Status write_record(std::span<const std::string_view> fields);
  // Hands back the bytes written.
  std::string finish() &&;

 private:
  std::string out_;
  std::size_t fields_per_record_ = 0;
  std::size_t records_ = 0;
};

}  // namespace quorvel::util
