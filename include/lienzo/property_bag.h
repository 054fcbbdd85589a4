#pragma once
// The saved properties a container delivers to a control.
#include <map>
#include <optional>
#include <string>

#include "lienzo/error.h"
#include "lienzo/export.h"
#include "lienzo/variant.h"

namespace lienzo::rt {

// Keys match without regard to ASCII letter case, as the parameters of a web
// page's object element do: "Path" and "path" name the same property. Setting
// a key again replaces its value.
class LIENZO_API PropertyBag {
 public:
  void Set(std::string key, Variant value);
  bool Contains(const std::string& key) const;
  size_t size() const { return values_.size(); }

  // The stored value, or `defaultValue` when the bag has none for `key`.
  Variant ReadProperty(const std::string& key, const Variant& defaultValue = {}) const;

 private:
  friend struct PropertyBagTesting;  // fault injection for tests
  static std::string Fold(std::string key);
  std::map<std::string, Variant> values_;
  std::map<std::string, Error> failures_;
};

}  // namespace lienzo::rt
