#pragma once
// A host's property bag whose reads of chosen keys fail, for tests of what
// the control does when its saved properties cannot be read.
#include <map>
#include <string>
#include <utility>

#include "lienzo/error.h"
#include "lienzo/property_bag.h"

namespace lienzo::testing {

class FailingPropertyBag final : public rt::PropertyBag {
 public:
  // Every later ReadProperty(key) throws `error`, whether a value is stored or not.
  void FailOn(std::string key, rt::Error error) {
    failures_.insert_or_assign(Fold(std::move(key)), std::move(error));
  }

  rt::Variant ReadProperty(const std::string& key,
                           const rt::Variant& defaultValue = {}) const override {
    if (auto f = failures_.find(Fold(key)); f != failures_.end()) throw f->second;
    return PropertyBag::ReadProperty(key, defaultValue);
  }

 private:
  std::map<std::string, rt::Error> failures_;
};

}  // namespace lienzo::testing
