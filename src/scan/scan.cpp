/*
 * Turns a root path and options into a sorted result in one straight pass: the path is
 * canonicalized, the options become the walk's settings, and what the walk returns is sorted and
 * handed to the result. The same thread pool serves the walk, the sort and the building of the
 * result.
 */
#include "scan/scan.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/path.hpp"
#include "platform/streams.hpp"
#include "scan/sort.hpp"
#include "scan/walk.hpp"
#include "util/parallel.hpp"

namespace quorvel::scan {
namespace {

// One hidden component anywhere is enough: "/srv/.cache/x" counts because of ".cache", though "x"
// itself is not hidden.
bool path_has_hidden_component(platform::NativeStringView path) {
  const platform::PathParts parts = platform::split_path(path);
  if (is_hidden_name(platform::to_text(parts.root))) return true;
  return std::any_of(parts.names.begin(), parts.names.end(), [](platform::NativeStringView name) {
    return is_hidden_name(platform::to_text(name));
  });
}

// --depth N counts levels below the root's own members (0: the members alone), while
// the walk's limit is the deepest depth it reports with the root at depth 0: N + 1.
std::uint64_t walk_depth(const std::optional<std::uint64_t>& depth) {
  constexpr std::uint64_t k_unlimited = std::numeric_limits<std::uint64_t>::max();
  // 0 gives 1 and 3 gives 4; the largest value is kept as it is, since adding 1 would wrap it to
  // 0.
  return depth && *depth != k_unlimited ? *depth + 1 : k_unlimited;
}

}  // namespace

bool is_hidden_name(std::string_view name) {
  // The empty test comes first because front() on an empty view is undefined; "..." counts as
  // hidden.
  return !name.empty() && name.front() == '.' && name != "." && name != "..";
}

util::Result<ScanResult> scan(const platform::NativeString& root_path, const ScanOptions& options,
                              util::ThreadPool& pool) {
  auto canonical = platform::canonicalize(root_path);
  if (!canonical)
    return std::move(canonical).error().wrap("cannot canonicalize root path " +
                                             platform::to_text(root_path));
  WalkSettings settings;
  settings.root = std::move(*canonical);
  settings.max_depth = walk_depth(options.depth);
  settings.include_hidden = options.include_hidden;
  // Judged on the canonical path, so it needs `settings.root` set first.
  settings.drop_all = !options.include_hidden && path_has_hidden_component(settings.root);
  settings.max_bytes = options.max_bytes;
  settings.parts = options.parts;
  settings.directory_handles = options.directory_handles;
  settings.system = options.system;
  settings.progress = options.progress;
  // Holds `options` by reference, so it must not be called after this scan returns.
  settings.warn = [&options](std::string_view text) {
    std::string line = "[quorvel] walk error: ";
    line.append(text);
    line.push_back('\n');
    if (options.on_warning) {
      options.on_warning(line);
    } else {
      (void)platform::write_all(platform::Stream::error, line);
    }
  };
  Walked walked = walk(settings, pool);
  EntryList sorted = sort_walked(std::move(walked), pool);
  walked = Walked();  // the places, no longer needed
  // The result gets the root both as given and canonical; `settings.root` is moved from only now,
  // when the walk is over.
  return ScanResult::from_sorted(platform::to_text(root_path), std::move(settings.root),
                                 std::move(sorted), options.parts, &pool);
}

}  // namespace quorvel::scan
