#include "platform/runtime/automation/dispatch.h"

#include "platform/core/error.h"

namespace lienzo::rt {

namespace {

InvokeResult Failure(int32_t number, std::string description, std::string source) {
  InvokeResult r;
  r.number = number;
  r.description = std::move(description);
  r.source = std::move(source);
  return r;
}

// Runs `call` (which yields the call's value) and reports instead of throwing.
template <typename Call>
InvokeResult Guarded(Call&& call) noexcept {
  try {
    try {
      InvokeResult r;
      r.value = call();
      return r;
    } catch (...) {
      const Error e = CaughtError();
      return Failure(e.number(), e.description(), e.source());
    }
  } catch (...) {
    // Building the report itself failed (no memory left for its texts).
    InvokeResult r;
    r.number = err::kOutOfMemory;
    return r;
  }
}

}  // namespace

InvokeResult SafeInvoke(Dispatch& target, int32_t dispid, InvokeKind kind,
                        std::vector<Variant>& args) {
  return Guarded([&] { return target.Invoke(dispid, kind, args); });
}

InvokeResult SafeInvokeByName(Dispatch& target, std::string_view name, InvokeKind kind,
                              std::vector<Variant>& args) {
  return Guarded([&] {
    const int32_t dispid = target.GetIdOfName(name);
    if (dispid == DISPID_UNKNOWN) Raise(err::kNoSuchMethod);
    return target.Invoke(dispid, kind, args);
  });
}

}  // namespace lienzo::rt
