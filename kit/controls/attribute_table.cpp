/*
 * Lookup walks from this kind's table up the chain of base tables and returns the first match, so
 * a kind's setter shadows a base kind's setter of the same name.
 */
#include "kit/controls/attribute_table.h"

namespace kit {

AttributeTable::AttributeTable(const AttributeTable* base,
                               std::initializer_list<std::pair<const std::string_view, Setter>> setters)
    : base_(base), setters_(setters) {}

const AttributeTable::Setter* AttributeTable::Find(std::string_view name) const {
  for (const AttributeTable* table = this; table != nullptr; table = table->base_) {
    if (auto found = table->setters_.find(name); found != table->setters_.end()) return &found->second;
  }
  return nullptr;
}

}  // namespace kit
