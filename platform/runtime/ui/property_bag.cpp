/*
 * Stores values under names folded to lower case, so Set, Contains and ReadProperty agree on a
 * name whatever its ASCII case; a second Set under the same folded name replaces the first value.
 */
#include "lienzo/property_bag.h"

#include <utility>

namespace lienzo::rt {

std::string PropertyBag::Fold(std::string key) {
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

void PropertyBag::Set(std::string key, Variant value) {
  values_.insert_or_assign(Fold(std::move(key)), std::move(value));
}

bool PropertyBag::Contains(const std::string& key) const {
  return values_.count(Fold(key)) > 0;
}

Variant PropertyBag::ReadProperty(const std::string& key, const Variant& defaultValue) const {
  const std::string folded = Fold(key);
  if (auto it = values_.find(folded); it != values_.end()) return it->second;
  return defaultValue;
}

}  // namespace lienzo::rt
