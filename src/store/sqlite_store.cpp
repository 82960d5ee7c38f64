// PLACEHOLDER: replaced by the real store.
#include "store/sqlite_store.hpp"

namespace quorvel::store {

util::Status export_sqlite(const platform::NativeString&, const platform::NativeString&, bool,
                           std::optional<std::uint64_t>, const scan::ScanResult&) {
  return util::Error("sqlite not built yet");
}

std::string sqlite_summary(const scan::ScanResult&) { return {}; }

}  // namespace quorvel::store
