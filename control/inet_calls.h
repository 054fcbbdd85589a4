#pragma once
// The control reaches its transfer component only through these dispatch
// calls; each passes the component's failure on as an rt::Error. The ids and
// the StateChanged values are the component's own (inet_dispids.h,
// inet_states.h).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/inet/inet_dispids.h"
#include "platform/inet/inet_states.h"
#include "platform/runtime/automation/dispatch.h"

namespace lienzo::inet_calls {

// The control reads a body 1024 bytes at a time.
inline constexpr int16_t kChunkSize = 1024;

inline void SetAccessType(rt::Dispatch& inet, inet::AccessType type) {
  std::vector<rt::Variant> args{rt::Variant(static_cast<int32_t>(type))};
  inet.Invoke(inet::dispid::kAccessType, rt::InvokeKind::PropertyPut, args);
}

inline void SetURL(rt::Dispatch& inet, const std::string& address) {
  std::vector<rt::Variant> args{rt::Variant(address)};
  inet.Invoke(inet::dispid::kURL, rt::InvokeKind::PropertyPut, args);
}

inline void ExecuteGet(rt::Dispatch& inet) {
  std::vector<rt::Variant> args{rt::Variant(rt::Missing{}), rt::Variant("GET")};
  inet.Invoke(inet::dispid::kExecute, rt::InvokeKind::Method, args);
}

// The next part of the completed body; an empty value once it is exhausted.
inline rt::Variant GetChunk(rt::Dispatch& inet) {
  std::vector<rt::Variant> args{rt::Variant(kChunkSize),
                                rt::Variant(static_cast<int32_t>(inet::ChunkKind::Bytes))};
  return inet.Invoke(inet::dispid::kGetChunk, rt::InvokeKind::Method, args);
}

}  // namespace lienzo::inet_calls
