/*
 * Insertion and lookup fold the name through the same upperKey, so spellings that differ only in
 * case meet in one entry.
 */
#include "convert/subcircuit_name_registry.h"

#include "text/ascii.h"

namespace railfix {

namespace {
std::string upperKey(std::string_view name) {
  std::string key(name);
  toUpperAscii(key);
  return key;
}
}  // namespace

void SubcircuitNameRegistry::registerSubcircuitName(std::string_view name) { names_.insert(upperKey(name)); }

bool SubcircuitNameRegistry::isSubcircuitNameUsed(std::string_view name) const {
  // An empty set answers without building a key string.
  return !names_.empty() && names_.count(upperKey(name)) > 0;
}

}  // namespace railfix
