#pragma once
// The outcome of a call made across the dispatch boundary (a published method
// of the control): never thrown, always returned.
#include <cstdint>
#include <string>

#include "lienzo/variant.h"

namespace lienzo::rt {

struct InvokeResult {
  int32_t number = 0;  // 0 success, else the run-time error number
  std::string description;
  std::string source;
  Variant value;
  bool ok() const { return number == 0; }
};

}  // namespace lienzo::rt
