/*
 * Looks up argument rows by exact long name and turns an id into the text messages show, both from
 * the one constexpr table.
 */
#include "main/argument_table.hpp"

namespace quorvel::cli {

const ArgDefinition* find_long_option(std::string_view name) {
  // The positional's row has an empty long name, so an empty search would otherwise match it.
  if (name.empty()) return nullptr;
  for (const ArgDefinition& definition : k_arguments) {
    if (definition.long_name == name) return &definition;
  }
  return nullptr;
}

std::string display_form(ArgId id) {
  const ArgDefinition& definition = definition_of(id);
  if (id == ArgId::path) return "[" + std::string(definition.value_name) + "]";
  std::string form = "--" + std::string(definition.long_name);
  if (takes_value(id)) form.append(" <").append(definition.value_name).append(">");
  return form;
}

}  // namespace quorvel::cli
