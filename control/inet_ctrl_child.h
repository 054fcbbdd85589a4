#pragma once
// The transfer component child, from the network layer when it is built in.
#if LIENZO_WITH_INET
#include "platform/inet/inet_ctrl.h"
#else
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/automation/dispatch.h"
#include "platform/runtime/error.h"

namespace lienzo::inet {

// Stands in for the transfer component in a build without the network layer:
// every request fails with a clear error and no notification ever arrives.
class InetCtrl : public rt::Dispatch {
 public:
  int32_t GetIdOfName(std::string_view) const override { return rt::DISPID_UNKNOWN; }
  rt::Variant Invoke(int32_t, rt::InvokeKind, std::vector<rt::Variant>&) override {
    rt::Raise(rt::err::kObjectRequired, "This build has no transfer component", "InetCtrl");
  }
  void OnStateChanged(std::function<void(int16_t)>) {}
  int32_t ResponseCode() const { return 0; }
  std::string ResponseInfo() const { return {}; }
};

}  // namespace lienzo::inet
#endif
