/*
 * Finds options in k_arguments by long name and spells arguments the way help and usage texts show
 * them.
 */
#include "main/arguments.hpp"

namespace quorvel::cli {

const ArgSpec* find_long_option(std::string_view name) {
  // An empty word must not match an entry whose long_name is empty.
  if (name.empty()) return nullptr;
  for (const ArgSpec& spec : k_arguments) {
    if (spec.long_name == name) return &spec;
  }
  return nullptr;
}

std::string display_form(ArgId id) {
  const ArgSpec& spec = spec_of(id);
  if (id == ArgId::path) return "[" + std::string(spec.value_name) + "]";
  std::string form = "--" + std::string(spec.long_name);
  if (takes_value(id)) form.append(" <").append(spec.value_name).append(">");
  return form;
}

}  // namespace quorvel::cli
