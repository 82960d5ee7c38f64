#include "report/csv_report.hpp"

#include <array>
#include <charconv>
#include <string_view>

#include "util/csv.hpp"

namespace quorvel::report {
namespace {

constexpr std::array<std::string_view, 9> k_header = {"rel_path",   "kind",         "size_bytes",
                                                      "line_count", "max_line_len", "total_chars",
                                                      "is_binary",  "truncated",    "error"};

// The decimal digits of one count, held where a record's fields can view them.
class Decimal {
 public:
  explicit Decimal(std::uint64_t value)
      : size_(static_cast<std::size_t>(std::to_chars(digits_, digits_ + sizeof digits_, value).ptr -
                                       digits_)) {}
  [[nodiscard]] std::string_view view() const { return {digits_, size_}; }

 private:
  char digits_[20];
  std::size_t size_;
};

std::string_view flag(bool value) {
  return value ? "true" : "false";
}

std::size_t decimal_width(std::uint64_t value) {
  std::size_t width = 1;
  for (; value >= 10; value /= 10) ++width;
  return width;
}

// The finished table's exact size, so that it is built in one allocation.
std::size_t table_size(const std::vector<scan::Entry>& entries) {
  std::size_t size = 0;
  for (const std::string_view name : k_header) size += name.size() + 1;
  for (const scan::Entry& e : entries) {
    size += util::csv_field_size(e.rel_path) + scan::kind_name(e).size() +
            decimal_width(e.size_bytes) + decimal_width(e.line_count) +
            decimal_width(e.max_line_len) + decimal_width(e.total_chars) +
            flag(e.is_binary).size() + flag(e.truncated).size() +
            (e.error ? util::csv_field_size(*e.error) : 0) + 9;
  }
  return size;
}

}  // namespace

util::Result<std::string> render_csv(const std::vector<scan::Entry>& entries) {
  util::CsvWriter writer(table_size(entries));
  if (auto written = writer.write_record(k_header); !written) return std::move(written).error();
  for (const scan::Entry& e : entries) {
    const Decimal size(e.size_bytes);
    const Decimal lines(e.line_count);
    const Decimal longest(e.max_line_len);
    const Decimal chars(e.total_chars);
    const std::array<std::string_view, 9> fields = {
        e.rel_path,
        scan::kind_name(e),
        size.view(),
        lines.view(),
        longest.view(),
        chars.view(),
        flag(e.is_binary),
        flag(e.truncated),
        e.error ? std::string_view(*e.error) : std::string_view()};
    if (auto written = writer.write_record(fields); !written) return std::move(written).error();
  }
  return std::move(writer).finish();
}

}  // namespace quorvel::report
