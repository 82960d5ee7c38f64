#include "report/csv_report.hpp"

#include <array>
#include <string_view>

#include "util/csv.hpp"
#include "util/text_pieces.hpp"

namespace quorvel::report {
namespace {

constexpr std::array<std::string_view, 9> k_header = {"rel_path",   "kind",         "size_bytes",
                                                      "line_count", "max_line_len", "total_chars",
                                                      "is_binary",  "truncated",    "error"};

// One entry's fields as the table shows them, the counts' digits held here.
class EntryRecord {
 public:
  explicit EntryRecord(const scan::Entry& e)
      : size_(e.size_bytes),
        lines_(e.line_count),
        longest_(e.max_line_len),
        chars_(e.total_chars),
        fields_{e.rel_path,
                scan::kind_name(e),
                size_.view(),
                lines_.view(),
                longest_.view(),
                chars_.view(),
                util::bool_text(e.is_binary),
                util::bool_text(e.truncated),
                e.error ? std::string_view(*e.error) : std::string_view()} {}
  EntryRecord(const EntryRecord&) = delete;
  EntryRecord& operator=(const EntryRecord&) = delete;

  [[nodiscard]] const std::array<std::string_view, k_header.size()>& fields() const {
    return fields_;
  }

 private:
  util::Decimal size_;
  util::Decimal lines_;
  util::Decimal longest_;
  util::Decimal chars_;
  std::array<std::string_view, k_header.size()> fields_;
};

}  // namespace

std::size_t csv_report_size(const std::vector<scan::Entry>& entries) {
  util::LengthCounter size;
  util::append_csv_record(size, k_header);
  for (const scan::Entry& e : entries) util::append_csv_record(size, EntryRecord(e).fields());
  return size.length;
}

util::Result<std::string> render_csv(const std::vector<scan::Entry>& entries) {
  // Sized up front, so that the table is built in one allocation.
  util::CsvWriter writer(csv_report_size(entries));
  if (auto written = writer.write_record(k_header); !written) return std::move(written).error();
  for (const scan::Entry& e : entries) {
    if (auto written = writer.write_record(EntryRecord(e).fields()); !written)
      return std::move(written).error();
  }
  return std::move(writer).finish();
}

}  // namespace quorvel::report
