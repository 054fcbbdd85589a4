#pragma once
// The one failure type of the control and its run time: a run-time error
// number (53 "File not found", 481 "Invalid picture", ...), its description
// and the source that raised it. A host receives it through its site's
// ReportFailure and, from a call, as the number and description of an
// rt::InvokeResult.
#include <cstdint>
#include <stdexcept>
#include <string>
#include "lienzo/export.h"

namespace lienzo::rt {

class LIENZO_API Error : public std::runtime_error {
 public:
  Error(int32_t number, std::string description, std::string source = "Lienzo");
  // An error with the standard description of its number.
  explicit Error(int32_t number);

  int32_t number() const noexcept { return number_; }
  const std::string& description() const noexcept { return description_; }
  const std::string& source() const noexcept { return source_; }

 private:
  int32_t number_;
  std::string description_;
  std::string source_;
};

}  // namespace lienzo::rt
