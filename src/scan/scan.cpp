#include "scan/scan.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

#include "platform/path.hpp"
#include "platform/streams.hpp"
#include "scan/content.hpp"
#include "scan/tree_index.hpp"
#include "scan/walk.hpp"

namespace quorvel::scan {
namespace {

using platform::FileType;

bool path_has_hidden_component(platform::NativeStringView path) {
  const platform::PathParts parts = platform::split_path(path);
  if (is_hidden_name(platform::to_text(parts.root))) return true;
  return std::any_of(parts.names.begin(), parts.names.end(), [](platform::NativeStringView name) {
    return is_hidden_name(platform::to_text(name));
  });
}

constexpr std::string_view k_metadata_unavailable = "metadata unavailable";

void mark_metadata_unavailable(Entry& entry) {
  entry.size_bytes = 0;
  entry.error = std::string(k_metadata_unavailable);
}

void apply_analysis(Entry& entry, FileAnalysis&& analysis) {
  entry.line_count = analysis.line_count;
  entry.max_line_len = analysis.max_line_len;
  entry.total_chars = analysis.total_chars;
  entry.is_binary = analysis.is_binary;
  entry.truncated = analysis.truncated;
  entry.error = std::move(analysis.error);
  entry.content = std::move(analysis.content);
}

// The object's own metadata, read through its directory's handle (the root has none).
util::Result<platform::Metadata> metadata_of_item(const WalkItem& item) {
  return item.dir != nullptr ? platform::metadata_at(item.dir->handle(), item.name)
                             : platform::metadata(platform::NativeString(item.path));
}

// Metadata and content of one walked object. A regular file is opened first and its
// metadata read from the open handle, so what is measured is what was opened.
void examine(Entry& entry, const WalkItem& item, ContentReader& reader) {
  if (item.type == FileType::regular) {
    auto file = item.dir != nullptr ? platform::open_file_at(item.dir->handle(), item.name)
                                    : platform::open_file(platform::NativeString(item.path));
    auto meta = file ? platform::metadata_of(*file) : metadata_of_item(item);
    if (!meta) return mark_metadata_unavailable(entry);
    entry.size_bytes = meta->size;
    return apply_analysis(entry, file ? reader.analyse(*file, *meta) : read_failure(file.error()));
  }
  auto meta = metadata_of_item(item);
  if (!meta) return mark_metadata_unavailable(entry);
  entry.size_bytes = meta->size;
}

}  // namespace

bool is_hidden_name(std::string_view name) {
  return !name.empty() && name.front() == '.' && name != "." && name != "..";
}

std::string rel_path_text(platform::NativeStringView raw_relative) {
  if (raw_relative.empty()) return ".";
  std::string text = platform::to_text(raw_relative);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

void sort_entries(std::vector<Entry>& entries) {
  // Sort compact keys, not the entries: the first sixteen bytes of each path as two
  // big-endian words decide nearly every comparison without touching the entries, which
  // lie scattered in memory. Zero padding is safe since a path never holds a NUL byte, and
  // the index as the last tie-break keeps equal paths in walk order.
  struct Key {
    std::uint64_t head;
    std::uint64_t next;
    std::size_t index;
  };
  const auto word = [](std::string_view path, std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t i = at; i < at + 8; ++i)
      value = (value << 8) | (i < path.size() ? static_cast<unsigned char>(path[i]) : 0u);
    return value;
  };
  std::vector<Key> keys(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    keys[i] = {word(entries[i].rel_path, 0), word(entries[i].rel_path, 8), i};
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.next != b.next) return a.next < b.next;
    const std::string_view x = entries[a.index].rel_path;
    const std::string_view y = entries[b.index].rel_path;
    const int rest = x.substr(std::min<std::size_t>(16, x.size()))
                         .compare(y.substr(std::min<std::size_t>(16, y.size())));
    return rest != 0 ? rest < 0 : a.index < b.index;
  });
  std::vector<std::size_t> order(entries.size());
  for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].index;
  keys = {};
  // Apply the permutation in place, cycle by cycle, so no second entry list is needed.
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    Entry held = std::move(entries[i]);
    std::size_t hole = i;
    for (;;) {
      const std::size_t from = order[hole];
      order[hole] = hole;
      if (from == i) {
        entries[hole] = std::move(held);
        break;
      }
      entries[hole] = std::move(entries[from]);
      hole = from;
    }
  }
}

util::Result<ScanResult> scan(const platform::NativeString& root_path, const ScanOptions& options) {
  auto canonical = platform::canonicalize(root_path);
  if (!canonical)
    return std::move(canonical).error().wrap("cannot canonicalize root path " +
                                             platform::to_text(root_path));
  ScanResult result;
  result.root = platform::to_text(root_path);
  result.canonical_root = *canonical;

  const auto warn = [&](std::string_view text) {
    std::string line = "[quorvel] walk error: ";
    line.append(text);
    line.push_back('\n');
    if (options.on_warning) {
      options.on_warning(line);
    } else {
      (void)platform::write_all(platform::Stream::error, line);
    }
  };

  const std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t max_depth = unlimited;
  // --depth N counts levels below the root's own members (0: the members alone), while
  // the walker's limit is the deepest depth it reports with the root at depth 0: N + 1.
  if (options.depth && *options.depth != unlimited) max_depth = *options.depth + 1;
  const bool drop_all = !options.include_hidden && path_has_hidden_component(result.canonical_root);

  Walker walker(result.canonical_root, max_depth);
  ContentReader reader(options.max_bytes, options.keep_content);
  WalkItem item;
  while (walker.next(item)) {
    if (item.is_error) {
      warn(item.error_text);
      continue;
    }
    if (!options.include_hidden && (drop_all || item.hidden)) continue;
    Entry& entry = result.entries.emplace_back();
    entry.rel_path = rel_path_text(item.path.substr(std::min(item.rel_offset, item.path.size())));
    if (options.keep_abs_paths) entry.abs_path = platform::NativeString(item.path);
    entry.is_dir = item.type == FileType::directory;
    entry.is_file = item.type == FileType::regular;
    entry.is_symlink = item.type == FileType::symlink;
    examine(entry, item, reader);
  }
  sort_entries(result.entries);
  if (options.build_tree_index) result.tree = build_tree_index(result.entries, result.tree_text);
  return result;
}

}  // namespace quorvel::scan
