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
//
// A host whose saved properties live in storage of its own derives from the
// bag and overrides ReadProperty; what its override throws reaches the
// control's reading of the properties as any failure of a read does.
class LIENZO_API PropertyBag {
 public:
  PropertyBag() = default;
  PropertyBag(const PropertyBag&) = default;
  PropertyBag& operator=(const PropertyBag&) = default;
  virtual ~PropertyBag() = default;

  void Set(std::string key, Variant value);
  bool Contains(const std::string& key) const;
  size_t size() const { return values_.size(); }

  // The stored value, or `defaultValue` when the bag has none for `key`.
  virtual Variant ReadProperty(const std::string& key, const Variant& defaultValue = {}) const;

  // `key` as the bag compares it: ASCII letters in lower case.
  static std::string Fold(std::string key);

 private:
  std::map<std::string, Variant> values_;
};

}  // namespace lienzo::rt
