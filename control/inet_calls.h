#pragma once
// The control reaches its transfer component through InetCtrl's C++
// interface (inet_ctrl.h) and no other way; each call passes the component's
// failure on as an rt::Error. The StateChanged values are the component's own
// (inet_states.h). What the control asks of it beyond single calls is here.
#include <cstdint>

#include "platform/inet/inet_ctrl.h"

namespace lienzo::inet_calls {

// The control reads a body 1024 bytes at a time.
inline constexpr int16_t kChunkSize = 1024;

// The next part of the completed body, as bytes; an empty value once it is
// exhausted.
inline rt::Variant GetChunk(inet::InetCtrl& inet) {
  return inet.GetChunk(kChunkSize, inet::ChunkKind::Bytes);
}

}  // namespace lienzo::inet_calls
