#pragma once
// Fault injection into a property bag, for tests of what reads it.
#include <string>

#include "lienzo/property_bag.h"

namespace lienzo::rt {

struct PropertyBagTesting {
  // Every later ReadProperty(key) of `bag` throws `error`.
  static void FailOn(PropertyBag& bag, std::string key, Error error);
};

}  // namespace lienzo::rt
