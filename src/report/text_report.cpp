// PLACEHOLDER: replaced by the real text report.
#include "report/text_report.hpp"

#include "report/tree_report.hpp"

namespace quorvel::report {

std::string render_text(const scan::ScanResult& result, std::uint64_t, std::uint64_t, bool) {
  return render_tree(result);
}

}  // namespace quorvel::report
