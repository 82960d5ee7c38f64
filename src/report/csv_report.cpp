// PLACEHOLDER: replaced by the real CSV report.
#include "report/csv_report.hpp"

namespace quorvel::report {

util::Result<std::string> render_csv(const std::vector<scan::Entry>&) {
  return util::Error("csv not built yet");
}

}  // namespace quorvel::report
