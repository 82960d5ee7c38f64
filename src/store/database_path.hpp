#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::store {

// The file that opening the database `name` reads and writes, found by the rules the
// store's connection reads names with (URI names enabled): a "file:" URI names the path
// after an authority that is empty or "localhost", up to "?" or "#", with %XX decoded;
// any other name is the path itself. Nothing when the name opens no file: ":memory:", an
// empty name (a temporary database), a URI with mode=memory or the memdb VFS, or a URI
// the connection refuses (whose open fails before anything is written).
std::optional<std::string> database_file_path(std::string_view name);

}  // namespace quorvel::store
