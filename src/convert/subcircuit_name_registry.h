#pragma once
// The names of the subcircuits called so far in the current circuit section.
// A .SUBCKT whose name is here gets DPWR and DGND as ordinary pins, since a
// call already passes them; otherwise they become optional pins. Names are
// compared ignoring the case of ASCII letters.

#include <string>
#include <string_view>
#include <unordered_set>

namespace railfix {

class SubcircuitNameRegistry {
 public:
  void registerSubcircuitName(std::string_view name);
  bool isSubcircuitNameUsed(std::string_view name) const;
  void clearRegistry() { names_.clear(); }
  // Adds every name of other.
  void absorb(const SubcircuitNameRegistry& other) {
    names_.insert(other.names_.begin(), other.names_.end());
  }

 private:
  // Each name is kept in its upper-case form, the key of the comparison.
  std::unordered_set<std::string> names_;
};

}  // namespace railfix
