#pragma once
// InetCtrl's dispatch interface as a caller sees it: the dispatch ids of its
// members and the values of its enumerated arguments. The control reaches the
// component through these alone.
#include <cstdint>

namespace lienzo::inet {

namespace dispid {
inline constexpr int32_t kURL = 9;
inline constexpr int32_t kAccessType = 14;
inline constexpr int32_t kExecute = 17;
inline constexpr int32_t kGetChunk = 23;
inline constexpr int32_t kResponseCode = 101;
inline constexpr int32_t kResponseInfo = 102;
inline constexpr int32_t kStillExecuting = 103;
inline constexpr int32_t kConnectTimeout = 104;
inline constexpr int32_t kProgressTimeout = 105;
inline constexpr int32_t kProxy = 106;
inline constexpr int32_t kCancel = 107;
inline constexpr int32_t kLowSpeedLimit = 108;
inline constexpr int32_t kLowSpeedTime = 109;
inline constexpr int32_t kMaxBodySize = 110;
inline constexpr int32_t kSpoolFolder = 111;
inline constexpr int32_t kStoreBody = 112;
}  // namespace dispid

enum class AccessType : int32_t { Default = 0, Direct = 1, NamedProxy = 2 };
enum class ChunkKind : int32_t { Text = 0, Bytes = 1 };

}  // namespace lienzo::inet
