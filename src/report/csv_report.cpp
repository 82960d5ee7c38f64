#include "report/csv_report.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "report/text_in_parts.hpp"
#include "util/csv.hpp"
#include "util/parallel.hpp"
#include "util/text_pieces.hpp"
#include "util/tuning.hpp"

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

// The records of entries[from, to), appended to a string, a LengthCounter or a
// PlacedWriter: the table is counted by the code that writes it.
template <class Out>
void append_records(Out& out, const scan::EntryList& entries, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    util::append_csv_record(out, EntryRecord(entries[i]).fields());
}

}  // namespace

std::size_t csv_report_size(const scan::EntryList& entries) {
  util::LengthCounter size;
  util::append_csv_record(size, k_header);
  append_records(size, entries, 0, entries.size());
  return size.length;
}

util::Result<std::string> render_csv(const scan::EntryList& entries, util::ThreadPool* pool) {
  // Every record has the header's nine fields by construction, so the parts need no
  // writer that checks them.
  const std::size_t threads = pool != nullptr ? pool->size() : 1;
  const util::Parts cut = util::Parts::of(entries.size(), threads, util::k_part_least);
  return write_in_parts(
      cut.count, pool, [](auto& out) { util::append_csv_record(out, k_header); },
      [&](auto& out, std::size_t part) {
        append_records(out, entries, cut.begin(part), cut.begin(part + 1));
      });
}

}  // namespace quorvel::report
