#pragma once
// The bodies a caller reads with GetChunk, the same for both backends: the
// body of the latest completed response, and one that waits while an earlier
// body is part-way read. A reader that stops half-way holds the next body
// back until it reads on to Empty (or the body is stored).
#include <cstdint>
#include <optional>
#include <string>

#include "lienzo/variant.h"
#include "platform/inet/body_spool.h"
#include "platform/inet/inet_dispids.h"

namespace lienzo::inet {

class BodyReader {
 public:
  // A completed response's body: readable at once, unless the readable one
  // has been read from and not to its end; then it waits for that Empty
  // (replacing any body that waited before it).
  void Offer(BodySpool body);

  // The next `size` bytes (1 to 32767, else error 5) of the readable body, as
  // text or a byte array (another kind: error 5); Empty at its end, once,
  // after which the body that waited becomes readable; Empty while none is.
  rt::Variant GetChunk(int32_t size, ChunkKind kind);

  // BodySpool::StoreAs on the readable body: when it is stored, or the rename
  // fails (rt::Error raised, the body is gone), the body that waited becomes
  // readable. False, and nothing changes, when there is no readable body or
  // it cannot be named in place.
  bool StoreAs(const std::string& path);

 private:
  void Advance();

  std::optional<BodySpool> readable_;
  std::optional<BodySpool> waiting_;
};

}  // namespace lienzo::inet
