#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/native_string.hpp"
#include "scan/model.hpp"
#include "util/error.hpp"

namespace quorvel::store {

// Told the number of entry rows committed so far, after each one.
using RowWritten = std::function<void(std::uint64_t written)>;

// What the export reads of a scan besides the entries' counts: every absolute path and
// every text file's content have a column.
inline constexpr scan::ScanParts k_export_reads{
    .abs_paths = true, .content = true, .tree_index = false};

// Appends one run and one row per entry to the database at `db_path`, creating the file
// and the schema when missing. The entries go in in their sorted order, each row
// committed on its own, so a failure leaves the rows before it in place. A result without
// what k_export_reads names is refused before the database is opened.
util::Status export_sqlite(const platform::NativeString& db_path,
                           const platform::NativeString& root_path, bool include_hidden,
                           std::optional<std::uint64_t> depth, const scan::ScanResult& result,
                           const RowWritten& on_row = {});

// "quorvel summary", the root and the entry counts.
std::string sqlite_summary(const scan::ScanResult& result);

}  // namespace quorvel::store
