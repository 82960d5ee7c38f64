#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/native_string.hpp"
#include "scan/model.hpp"
#include "util/error.hpp"

namespace quorvel::store {

// Appends one run and one row per entry to the database at `db_path`, creating the file
// and the schema when missing.
util::Status export_sqlite(const platform::NativeString& db_path,
                           const platform::NativeString& root_path, bool include_hidden,
                           std::optional<std::uint64_t> depth, const scan::ScanResult& result);

// "quorvel summary", the root and the entry counts.
std::string sqlite_summary(const scan::ScanResult& result);

}  // namespace quorvel::store
