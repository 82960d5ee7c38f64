#pragma once

// Properties of CSV quoting: every field written and parsed back by a small reference
// reader is the same field; a field is quoted exactly when it must be; the CSV report's
// records read back as the entries they came from.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/csv_report.hpp"
#include "scan/model.hpp"
#include "util/csv.hpp"
#include "util/utf8.hpp"

namespace quorvel::fuzz {

using Record = std::vector<std::string>;

// Reads records of ","-separated fields ended by line feeds; a field in double quotes may
// hold anything, with each quote doubled. Stricter than most readers: a bare field must
// not hold a quote or a carriage return, since the writer would have quoted it.
inline std::optional<std::vector<Record>> read_csv(std::string_view text, std::string* why) {
  std::vector<Record> records;
  std::size_t i = 0;
  while (i < text.size()) {
    Record record;
    for (;;) {
      std::string field;
      if (i < text.size() && text[i] == '"') {
        ++i;
        for (;;) {
          if (i >= text.size()) {
            *why = "unterminated quoted field";
            return std::nullopt;
          }
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field.push_back('"');
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          field.push_back(text[i++]);
        }
      } else {
        while (i < text.size() && text[i] != ',' && text[i] != '\n') {
          if (text[i] == '"' || text[i] == '\r') {
            *why = "quote or carriage return in a bare field";
            return std::nullopt;
          }
          field.push_back(text[i++]);
        }
      }
      record.push_back(std::move(field));
      if (i >= text.size()) {
        *why = "record without its line feed";
        return std::nullopt;
      }
      if (text[i] == '\n') {
        ++i;
        break;
      }
      if (text[i] != ',') {
        *why = "text after a closing quote";
        return std::nullopt;
      }
      ++i;
    }
    records.push_back(std::move(record));
  }
  return records;
}

namespace detail {

inline bool must_quote(std::string_view field) {
  for (const char c : field) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

inline std::optional<std::string> check_writer(const std::vector<std::string>& fields,
                                               std::size_t per_record) {
  for (const std::string& f : fields) {
    std::string one;
    util::append_csv_field(one, f);
    util::LengthCounter size;
    util::append_csv_field(size, f);
    if (one.size() != size.length) return std::string("counted field size is wrong");
    const bool quoted = !one.empty() && one.front() == '"';
    if (quoted != must_quote(f)) return "field quoted wrongly: " + one;
  }

  std::vector<Record> expected;
  util::CsvWriter writer;
  for (std::size_t start = 0; start < fields.size(); start += per_record) {
    Record record(per_record);
    for (std::size_t j = 0; j < per_record && start + j < fields.size(); ++j)
      record[j] = fields[start + j];
    const std::vector<std::string_view> views(record.begin(), record.end());
    if (!writer.write_record(views))
      return std::string("writer refused a record of the same width");
    expected.push_back(std::move(record));
  }
  if (!expected.empty()) {
    // A record of another width is refused and leaves nothing behind.
    const std::vector<std::string_view> wrong(per_record + 1, "x");
    if (writer.write_record(wrong)) return std::string("writer took a record of another width");
  }
  const std::string text = std::move(writer).finish();
  std::string why;
  const auto records = read_csv(text, &why);
  if (!records) return "writer output unreadable: " + why;
  // A record of one empty field is a bare line feed, which reads back the same way.
  if (*records != expected) return std::string("fields did not survive the round trip");
  return std::nullopt;
}

inline std::optional<std::string> check_report(const std::vector<std::string>& fields) {
  std::vector<scan::Entry> entries;
  std::vector<Record> expected = {{"rel_path", "kind", "size_bytes", "line_count", "max_line_len",
                                   "total_chars", "is_binary", "truncated", "error"}};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    scan::Entry e;
    e.rel_path = util::lossy(fields[i]);
    const unsigned pick = static_cast<unsigned>(i * 7 + fields[i].size());
    e.is_dir = pick % 4 == 0;
    e.is_file = pick % 4 == 1;
    e.is_symlink = pick % 4 == 2;
    e.size_bytes = fields[i].size() * 1000003ULL;
    e.line_count = pick;
    e.max_line_len = UINT64_MAX - pick;
    e.total_chars = static_cast<std::uint64_t>(i);
    e.is_binary = (pick & 8U) != 0;
    e.truncated = (pick & 16U) != 0;
    if (i + 1 < fields.size() && (pick & 32U) != 0) e.error = util::lossy(fields[i + 1]);
    expected.push_back({e.rel_path, std::string(scan::kind_name(e)), std::to_string(e.size_bytes),
                        std::to_string(e.line_count), std::to_string(e.max_line_len),
                        std::to_string(e.total_chars), e.is_binary ? "true" : "false",
                        e.truncated ? "true" : "false", e.error.value_or("")});
    entries.push_back(std::move(e));
  }
  const auto table = report::render_csv(scan::EntryList(std::move(entries)));
  if (!table) return "render_csv failed: " + table.error().message();
  if (!util::is_valid_utf8(*table)) return std::string("table is not valid UTF-8");
  std::string why;
  const auto records = read_csv(*table, &why);
  if (!records) return "table unreadable: " + why;
  if (*records != expected) return std::string("table does not read back as its entries");
  return std::nullopt;
}

}  // namespace detail

// The first byte sets the record width; the rest is fields separated by NUL bytes.
inline std::optional<std::string> check_csv(std::span<const std::uint8_t> input) {
  if (input.empty()) return std::nullopt;
  const std::size_t per_record = input[0] % 9U + 1U;
  std::vector<std::string> fields;
  std::string_view rest(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
  while (!rest.empty()) {
    const std::size_t nul = rest.find('\0');
    fields.emplace_back(rest.substr(0, nul));
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  if (auto bad = detail::check_writer(fields, per_record)) return "writer: " + *bad;
  if (auto bad = detail::check_report(fields)) return "report: " + *bad;
  return std::nullopt;
}

}  // namespace quorvel::fuzz
