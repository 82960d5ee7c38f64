#include "util/csv.hpp"

#include <algorithm>

namespace quorvel::util {
namespace {

bool needs_quotes(std::string_view field) {
  return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

}  // namespace

std::size_t csv_field_size(std::string_view field) {
  if (!needs_quotes(field)) return field.size();
  return field.size() + 2 + static_cast<std::size_t>(std::count(field.begin(), field.end(), '"'));
}

void append_csv_field(std::string& out, std::string_view field) {
  if (!needs_quotes(field)) {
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

CsvWriter::CsvWriter(std::size_t expected_size) {
  out_.reserve(expected_size);
}

Status CsvWriter::write_record(std::span<const std::string_view> fields) {
  if (records_ == 0) {
    fields_per_record_ = fields.size();
  } else if (fields.size() != fields_per_record_) {
    return Error("CSV record " + std::to_string(records_ + 1) + " has " +
                 std::to_string(fields.size()) + " fields, but the first record has " +
                 std::to_string(fields_per_record_));
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) out_.push_back(',');
    append_csv_field(out_, fields[i]);
  }
  out_.push_back('\n');
  ++records_;
  return {};
}

std::string CsvWriter::finish() && {
  return std::move(out_);
}

}  // namespace quorvel::util
