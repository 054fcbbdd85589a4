#pragma once
// What InetCtrl's StateChanged notification reports, in the order a transfer
// passes through them. A transfer reports every state from 1 up to the last
// one it reached, each once and in order, then 11 or 12: a response always
// comes as 1, 2, ... 8, 12 (a connection taken from the pool reports 2 to 4
// as it is handed over), a failure as 1 ... n, 11. 9 and 10 are not reported:
// connections stay open for reuse.
#include <cstdint>

namespace lienzo::inet::state {

inline constexpr int16_t kNone = 0;
inline constexpr int16_t kResolving = 1;         // Execute accepted the request
inline constexpr int16_t kResolved = 2;          // the host name has an address
inline constexpr int16_t kConnecting = 3;        // a connection is being opened
inline constexpr int16_t kConnected = 4;         // connected (TLS set up for https)
inline constexpr int16_t kRequesting = 5;        // the request is being sent
inline constexpr int16_t kRequestSent = 6;       // the whole request, body included, is out
inline constexpr int16_t kReceiving = 7;         // the response has begun to arrive
inline constexpr int16_t kResponseReceived = 8;  // the final response's body is arriving
inline constexpr int16_t kFailed = 11;           // no response: see ResponseCode/Info
inline constexpr int16_t kCompleted = 12;        // a whole response, whatever its status

}  // namespace lienzo::inet::state
