#pragma once

// Properties of the sort, the tree index and the tree report on arbitrary relative
// paths: the report equals the one a small reference builds with an ordered map, and its
// size is known before it is written.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/tree_report.hpp"
#include "scan/model.hpp"
#include "scan/scan.hpp"
#include "scan/sort.hpp"
#include "util/utf8.hpp"

namespace quorvel::fuzz {

namespace detail {

struct RefNode {
  std::map<std::string, RefNode> children;  // std::string compares bytes as unsigned
  bool is_dir = false;
};

// `rel` is empty for the root: a node named "." has the root's path text, not its place.
inline void ref_render(const RefNode& node, const std::string& rel, const std::string& prefix,
                       const std::map<std::string, const scan::Entry*>& first_entry,
                       std::string& out) {
  std::size_t i = 0;
  for (const auto& [name, child] : node.children) {
    const bool last = ++i == node.children.size();
    const std::string child_rel = rel.empty() ? name : rel + "/" + name;
    out += prefix + (last ? "\u2514\u2500\u2500 " : "\u251C\u2500\u2500 ") + name;
    const auto found = first_entry.find(child_rel);
    if (found != first_entry.end() && found->second->is_file) {
      out += " (lines=" + std::to_string(found->second->line_count) +
             " chars=" + std::to_string(found->second->total_chars) + ")";
    }
    out += "\n";
    ref_render(child, child_rel, prefix + (last ? "    " : "\u2502   "), first_entry, out);
  }
}

// The tree report as the rules describe it, from entries already sorted.
inline std::string reference_tree(const std::string& root, const scan::EntryList& sorted) {
  RefNode top;
  top.is_dir = true;
  std::map<std::string, const scan::Entry*> first_entry;
  for (const scan::Entry& e : sorted) {
    first_entry.emplace(e.rel_path, &e);
    if (e.rel_path == ".") continue;
    std::vector<std::string> pieces;
    std::string_view rest = e.rel_path;
    for (;;) {
      const std::size_t slash = rest.find('/');
      if (slash != 0 && !rest.empty()) pieces.emplace_back(rest.substr(0, slash));
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
    RefNode* current = &top;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      RefNode& child = current->children[pieces[i]];
      child.is_dir = i + 1 < pieces.size() ? true : e.is_dir;
      current = &child;
    }
  }
  std::string out = "TREE\n" + root + "\n.\n";
  ref_render(top, "", "", first_entry, out);
  return out;
}

}  // namespace detail

// Input: NUL-separated records, each a flags byte and a relative path.
inline std::optional<std::string> check_tree(std::span<const std::uint8_t> input) {
  std::vector<scan::Entry> entries;
  std::string_view rest(reinterpret_cast<const char*>(input.data()), input.size());
  std::uint64_t n = 0;
  while (!rest.empty()) {
    const std::size_t nul = rest.find('\0');
    std::string_view record = rest.substr(0, nul);
    rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
    if (record.empty()) continue;
    const auto flags = static_cast<unsigned char>(record.front());
    record.remove_prefix(1);
    scan::Entry e;
    e.rel_path = record.empty() ? "." : util::lossy(record);
    // The root entry is a directory whenever anything lies below it; a scan cannot give
    // a root file with members (whose "." piece would then name the root).
    e.is_dir = (flags & 3U) == 0 || e.rel_path == ".";
    e.is_file = (flags & 3U) == 1 && !e.is_dir;
    e.is_symlink = (flags & 3U) == 2 && !e.is_dir;
    e.line_count = flags >> 2;
    e.total_chars = ++n;
    entries.push_back(std::move(e));
  }
  scan::sort_entries(entries);
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const std::string& a = entries[i - 1].rel_path;
    const std::string& b = entries[i].rel_path;
    if (b < a) return "entries not in byte order: " + a + " before " + b;
    // Stable: equal paths keep the order they came in (total_chars counts that order).
    if (a == b && entries[i - 1].total_chars > entries[i].total_chars)
      return "sort is not stable for " + a;
  }
  auto made = scan::ScanResult::from_sorted("root", {}, std::move(entries), {});
  if (!made) return "sorted entries refused: " + made.error().message();
  const scan::ScanResult& result = *made;
  auto rendered = report::render_tree(result);
  if (!rendered) return "render_tree refused: " + rendered.error().message();
  const std::string& drawn = *rendered;
  if (report::tree_report_size(result) != drawn.size())
    return "tree_report_size " + std::to_string(report::tree_report_size(result)) +
           " != drawn size " + std::to_string(drawn.size());
  if (!util::is_valid_utf8(drawn)) return std::string("tree report is not valid UTF-8");
  const std::string expected = detail::reference_tree(result.root(), result.entries());
  if (drawn != expected)
    return "tree report differs from the reference:\n" + drawn + "---\n" + expected;
  std::string appended = "prefix";
  if (!report::append_tree(result, appended)) return std::string("append_tree refused");
  if (appended != "prefix" + drawn) return std::string("append_tree differs from render_tree");
  return std::nullopt;
}

}  // namespace quorvel::fuzz
