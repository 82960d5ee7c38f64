/*
 * Builds a CSV table in memory, holding each record to the field count of the first.
 */
#include "util/csv.hpp"

namespace quorvel::util {

CsvWriter::CsvWriter(std::size_t expected_size) {
  out_.reserve(expected_size);
}

Status CsvWriter::write_record(std::span<const std::string_view> fields) {
  if (records_ == 0) {
    fields_per_record_ = fields.size();
  } else if (fields.size() != fields_per_record_) {
    // Returns before anything is appended, so a refused record leaves the text and the count as
    // they were.
    return Error("CSV record " + std::to_string(records_ + 1) + " has " +
                 std::to_string(fields.size()) + " fields, but the first record has " +
                 std::to_string(fields_per_record_));
  }
  append_csv_record(out_, fields);
  ++records_;
  return {};
}

std::string CsvWriter::finish() && {
  return std::move(out_);
}

}  // namespace quorvel::util
