#pragma once
// Late-bound calls: members by dispatch id, names to ids case-insensitively,
// failures as an error number and description.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lienzo/invoke_result.h"
#include "lienzo/variant.h"

namespace lienzo::rt {

inline constexpr int32_t DISPID_UNKNOWN = -1;

enum class InvokeKind { Method, PropertyGet, PropertyPut };

// An object reachable by dispatch id. Invoke throws rt::Error on failure;
// arguments are given in declaration order, and by-reference arguments may be
// written back by the callee through `args`.
class Dispatch {
 public:
  virtual ~Dispatch() = default;
  virtual int32_t GetIdOfName(std::string_view name) const = 0;
  virtual Variant Invoke(int32_t dispid, InvokeKind kind, std::vector<Variant>& args) = 0;
};

// Both run the call and turn whatever it throws into the result, as
// rt::CaughtError reports it (an rt::Error keeps its number, description and
// source). A name that the target does not know is 438. Changes the callee made to by-reference
// arguments in `args` stay visible to the caller, also when the call fails.
InvokeResult SafeInvoke(Dispatch& target, int32_t dispid, InvokeKind kind,
                        std::vector<Variant>& args);
InvokeResult SafeInvokeByName(Dispatch& target, std::string_view name, InvokeKind kind,
                              std::vector<Variant>& args);

}  // namespace lienzo::rt
