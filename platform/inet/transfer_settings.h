#pragma once
// What InetCtrl keeps between requests, set through its properties: one
// block for both backends (libcurl's and the browser's fetch). Execute hands
// the request a copy, so a change made while a request runs applies from the
// next one on. In a web page the browser chooses proxies and trusted
// certificates: there AccessType, Proxy and the authorities are kept for the
// dispatch interface only; the time-outs, the low-speed rule, the body bound
// and the spool folder apply as natively.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/inet/body_spool.h"
#include "platform/inet/inet_dispids.h"

namespace lienzo::inet {

// The low-speed rule's default rate: 1 KiB a second, which a server sending a
// picture passes many times over and a peer dripping a byte at a time never
// reaches.
inline constexpr int32_t kDefaultLowSpeedLimit = 1024;

struct TransferSettings {
  AccessType access = AccessType::Default;
  std::string proxy;  // the proxy of AccessType::NamedProxy
  std::chrono::milliseconds connectTimeout{30000};
  std::chrono::seconds progressTimeout{60};
  std::string caFile;  // extra trust anchors; empty: the system's
  size_t memoryLimit = BodySpool::kDefaultMemoryLimit;
  // Fewer bytes a second than lowSpeedLimit, either way, over lowSpeedTime:
  // timed out. A limit of 0 turns the rule off.
  int32_t lowSpeedLimit = kDefaultLowSpeedLimit;
  std::chrono::seconds lowSpeedTime{60};
  int64_t maxBodySize = 0;  // 0: no bound
  std::string spoolFolder;  // empty: $TMPDIR
};

}  // namespace lienzo::inet
