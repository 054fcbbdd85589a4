#pragma once
// The network tests' fixture: real servers on 127.0.0.1, the run time's loop
// served the way a headless host serves it, and files to compare.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/inet/inet_ctrl.h"
#include "tests/control/control_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace lienzo::testing {

// The bytes of the fault server's pattern body of `size` bytes.
std::string PatternBody(size_t size);

class NetworkTest : public ControlTest {
 protected:
  static void SetUpTestSuite() { KeepLoopbackOffProxies(); }
  void SetUp() override;
  void TearDown() override;

  // Serves the loop until `done` holds; false after `timeout`.
  bool PumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Until the transfer component has delivered its end and the queue is empty.
  bool PumpUntilIdle(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  std::string DownloadFile() const { return dir_.File("temporal.jpg"); }
  bool DownloadExists() const;
  // A 2-colour BMP in the served folder, returned as its bytes.
  std::string ServePicture(const std::string& name, int32_t w, int32_t h);

  TempDir web_;  // what the static file server serves
  int fdsAtStart_ = 0;
};

}  // namespace lienzo::testing
