#pragma once

// Hand-written: the output is fixed byte for byte, and a library would add a dependency to do less.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace quorvel::util {

// Bytes `field` takes once written (quotes and doubled quotes included).
std::size_t csv_field_size(std::string_view field);

// Appends `field` bare, or in double quotes with each inner quote doubled when it holds a
// comma, a double quote, a carriage return or a line feed.
void append_csv_field(std::string& out, std::string_view field);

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
