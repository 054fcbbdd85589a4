#pragma once
// The control reaches its transfer component only through these dispatch
// calls; each passes the component's failure on as an rt::Error.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime/automation/dispatch.h"

namespace lienzo::inet_calls {

inline constexpr int32_t kDispProperty14 = 14;
inline constexpr int32_t kDispURL = 9;
inline constexpr int32_t kDispExecute = 17;
inline constexpr int32_t kDispGetChunk = 23;

// StateChanged values the control acts on.
inline constexpr int16_t kStateFailed = 11;
inline constexpr int16_t kStateCompleted = 12;

inline constexpr int16_t kChunkSize = 1024;
inline constexpr int32_t kChunkAsBytes = 1;

inline void SetProperty14(rt::Dispatch& inet, int32_t value) {
  std::vector<rt::Variant> args{rt::Variant(value)};
  inet.Invoke(kDispProperty14, rt::InvokeKind::PropertyPut, args);
}

inline void SetURL(rt::Dispatch& inet, const std::string& address) {
  std::vector<rt::Variant> args{rt::Variant(address)};
  inet.Invoke(kDispURL, rt::InvokeKind::PropertyPut, args);
}

inline void ExecuteGet(rt::Dispatch& inet) {
  std::vector<rt::Variant> args{rt::Variant(rt::Missing{}), rt::Variant("GET")};
  inet.Invoke(kDispExecute, rt::InvokeKind::Method, args);
}

// The next part of the completed body; an empty value once it is exhausted.
inline rt::Variant GetChunk(rt::Dispatch& inet) {
  std::vector<rt::Variant> args{rt::Variant(kChunkSize), rt::Variant(kChunkAsBytes)};
  return inet.Invoke(kDispGetChunk, rt::InvokeKind::Method, args);
}

}  // namespace lienzo::inet_calls
