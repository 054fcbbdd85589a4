// Pixel memory with a small reuse cache for large blocks.
//
// Every block carries its size in a header in front of the pixels. Blocks of
// at least kMinCached bytes are not returned to the system at once when
// released: up to kSlots of them (kMaxCachedBytes in all) wait for the next
// bitmap of a similar size, which gets one cleared with memset instead of a
// new mapping whose every page faults on first touch (a transform makes a
// work bitmap of the picture's size every time). Single-threaded like the
// whole layer.
#include <cstring>

#include "platform/gdi/objects.h"

namespace lienzo::gdi::detail {
namespace {

constexpr size_t kHeader = 64;  // keeps the pixels 16-byte aligned
constexpr size_t kMinCached = size_t{1} << 20;
constexpr size_t kMaxCachedBytes = size_t{1} << 29;
constexpr size_t kSlots = 2;

size_t& SizeOf(uint8_t* header) {
  return *reinterpret_cast<size_t*>(header);
}

// Trivially destructible on purpose: bitmaps still alive at exit (the screen's)
// release their memory while statics are torn down, and must find the cache
// intact. Blocks still cached at exit stay reachable from here.
struct Cache {
  uint8_t* blocks[kSlots] = {};  // headers, oldest first
  size_t count = 0;
  size_t bytes = 0;

  void RemoveAt(size_t i) {
    bytes -= SizeOf(blocks[i]);
    for (size_t k = i + 1; k < count; ++k) blocks[k - 1] = blocks[k];
    blocks[--count] = nullptr;
  }
};
constinit Cache g_cache;

}  // namespace

uint8_t* AllocatePixels(size_t bytes) {
  if (bytes >= kMinCached) {
    Cache& c = g_cache;
    for (size_t i = 0; i < c.count; ++i) {
      uint8_t* header = c.blocks[i];
      const size_t size = SizeOf(header);
      // Reuse a block that fits without wasting more than a quarter of it.
      if (size >= bytes && size - bytes <= size / 4) {
        c.RemoveAt(i);
        std::memset(header + kHeader, 0, size);
        return header + kHeader;
      }
    }
  }
  auto* header = static_cast<uint8_t*>(std::calloc(bytes + kHeader, 1));
  if (header == nullptr) return nullptr;
  SizeOf(header) = bytes;
  return header + kHeader;
}

void ReleasePixels(uint8_t* p) {
  if (p == nullptr) return;
  uint8_t* header = p - kHeader;
  const size_t bytes = SizeOf(header);
  if (bytes < kMinCached || bytes > kMaxCachedBytes) {
    std::free(header);
    return;
  }
  Cache& c = g_cache;
  while (c.count > 0 && (c.count >= kSlots || c.bytes + bytes > kMaxCachedBytes)) {
    uint8_t* oldest = c.blocks[0];
    c.RemoveAt(0);
    std::free(oldest);
  }
  c.blocks[c.count++] = header;
  c.bytes += bytes;
}

}  // namespace lienzo::gdi::detail
