#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "scan/scan.hpp"
#include "util/constant_text.hpp"

namespace quorvel::cli {

// Every argument the command line knows, in the order the help screen lists them.
enum class ArgId : std::uint8_t {
  path,
  all,
  depth,
  head,
  tail,
  full,
  format,
  out,
  db,
  max_bytes,
  help,
  version,
};

struct ArgDefinition {
  ArgId id;
  std::string_view long_name;   // empty for the positional
  char short_name;              // '\0' when there is none
  std::string_view value_name;  // empty for a flag
  std::string_view help;
  std::string_view shown_default;  // empty when the help screen shows none
};

inline constexpr std::array<ArgDefinition, 12> k_arguments{{
    {ArgId::path, "", '\0', "PATH", "Root path to scan", "."},
    {ArgId::all, "all", '\0', "", "Include hidden files/folders", ""},
    {ArgId::depth, "depth", '\0', "DEPTH", "Limit traversal depth", ""},
    {ArgId::head, "head", '\0', "HEAD", "Preview: first N lines", "0"},
    {ArgId::tail, "tail", '\0', "TAIL", "Preview: last N lines", "0"},
    {ArgId::full, "full", '\0', "", "Show full content", ""},
    {ArgId::format, "format", '\0', "FORMAT", "Output format", "tree"},
    {ArgId::out, "out", '\0', "OUT", "Write output to file", ""},
    {ArgId::db, "db", '\0', "DB", "SQLite database path (required for sqlite)", ""},
    {ArgId::max_bytes, "max-bytes", '\0', "MAX_BYTES", "Max bytes to read per file",
     util::k_decimal_text<scan::k_default_max_bytes>},
    {ArgId::help, "help", 'h', "", "Print help", ""},
    {ArgId::version, "version", 'V', "", "Print version", ""},
}};

inline constexpr std::size_t k_argument_count = k_arguments.size();

// definition_of indexes the table by ArgId, so each row must sit at its id's place.
constexpr bool rows_follow_arg_ids() {
  for (std::size_t i = 0; i < k_argument_count; ++i) {
    if (static_cast<std::size_t>(k_arguments[i].id) != i) return false;
  }
  return true;
}
static_assert(k_argument_count == static_cast<std::size_t>(ArgId::version) + 1);
static_assert(rows_follow_arg_ids(), "k_arguments rows must follow ArgId order");

inline constexpr const ArgDefinition& definition_of(ArgId id) {
  return k_arguments[static_cast<std::size_t>(id)];
}

// Flags stand alone; the positional and every other option carry one value.
inline constexpr bool takes_value(ArgId id) {
  return !definition_of(id).value_name.empty();
}

inline constexpr bool is_numeric(ArgId id) {
  return id == ArgId::depth || id == ArgId::head || id == ArgId::tail || id == ArgId::max_bytes;
}

// The argument with this long name (without "--"), or nullptr.
const ArgDefinition* find_long_option(std::string_view name);

// How messages name an argument: "--depth <DEPTH>", "--all", "[PATH]".
std::string display_form(ArgId id);

}  // namespace quorvel::cli
