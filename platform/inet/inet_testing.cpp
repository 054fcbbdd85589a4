/*
 * Writes a test's memory limit straight into the settings the control keeps between requests.
 */
#include "platform/inet/inet_testing.h"

#include "platform/inet/inet_ctrl_impl.h"

namespace lienzo::inet {

struct InetCtrlTesting {
  static InetCtrl::Impl& Of(InetCtrl& ctrl) { return *ctrl.impl_; }
};

namespace testing {

// A transfer already running is unaffected, since it holds its own copy of the settings.
void SetMemoryLimit(InetCtrl& ctrl, size_t bytes) {
  InetCtrlTesting::Of(ctrl).settings.memoryLimit = bytes;
}

}  // namespace testing
}  // namespace lienzo::inet
