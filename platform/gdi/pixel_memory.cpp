// Pixel memory with a small reuse cache for large blocks.
//
// Every block carries its size in a header in front of the pixels. Blocks of
// at least kMinCached bytes are not returned to the system at once when
// released: up to kSlots of them (kMaxCachedBytes in all) wait for the next
// bitmap of a similar size, which gets one cleared with memset (or, for a
// bitmap that will be overwritten entirely, not cleared at all) instead of a
// new mapping whose every page faults on first touch (a transform makes a
// work bitmap of the picture's size every time). Single-threaded like the
// whole layer.
//
// Blocks of kMinHuge bytes or more are mappings of their own, 2 MiB-aligned
// and marked for transparent huge pages: a picture-sized bitmap then faults
// in 2 MiB at a time instead of 4 KiB, and a walk down its columns (the
// quarter turn reads one pixel per row) stays within a few TLB entries
// instead of missing on every row. Where the kernel gives no huge pages the
// mapping simply stays in small ones.
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "platform/gdi/objects.h"

namespace lienzo::gdi::detail {
namespace {

constexpr size_t kHeader = 64;  // keeps the pixels 16-byte aligned
constexpr size_t kMinCached = size_t{1} << 20;
constexpr size_t kMaxCachedBytes = size_t{1} << 29;
constexpr size_t kSlots = 2;
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kMinHuge = size_t{4} << 20;

struct Header {
  size_t bytes;   // pixel bytes asked for
  size_t mapped;  // length of the block's own mapping, 0 when it came from calloc
};
static_assert(sizeof(Header) <= kHeader);

Header& HeaderOf(uint8_t* header) {
  return *reinterpret_cast<Header*>(header);
}
size_t& SizeOf(uint8_t* header) {
  return HeaderOf(header).bytes;
}

// A fresh zero-filled mapping that starts on a huge-page boundary.
uint8_t* MapHuge(size_t bytes) {
  const size_t length = (bytes + kHeader + kHugePage - 1) & ~(kHugePage - 1);
  void* raw =
      mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto* base = static_cast<uint8_t*>(raw);
  const auto address = reinterpret_cast<uintptr_t>(base);
  const size_t lead = ((address + kHugePage - 1) & ~(kHugePage - 1)) - address;
  if (lead != 0) munmap(base, lead);
  if (kHugePage - lead != 0) munmap(base + lead + length, kHugePage - lead);
  uint8_t* header = base + lead;
  madvise(header, length, MADV_HUGEPAGE);  // advice only: refused, nothing changes
  HeaderOf(header) = Header{bytes, length};
  return header;
}

void FreeBlock(uint8_t* header) {
  const size_t mapped = HeaderOf(header).mapped;
  if (mapped != 0) {
    munmap(header, mapped);
  } else {
    std::free(header);
  }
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

uint8_t* Allocate(size_t bytes, bool clear) {
  if (bytes >= kMinCached) {
    Cache& c = g_cache;
    // The newest block first: the one released last is the likeliest to be
    // in the caches still (a turn's work bitmap gets the memory of the
    // picture it has just read), and writing into it costs no reads from
    // memory.
    for (size_t i = c.count; i-- > 0;) {
      uint8_t* header = c.blocks[i];
      const size_t size = SizeOf(header);
      // Reuse a block that fits without wasting more than a quarter of it.
      if (size >= bytes && size - bytes <= size / 4) {
        c.RemoveAt(i);
        if (clear) std::memset(header + kHeader, 0, size);
        return header + kHeader;
      }
    }
  }
  if (bytes >= kMinHuge) {
    uint8_t* header = MapHuge(bytes);
    return header == nullptr ? nullptr : header + kHeader;
  }
  auto* header = static_cast<uint8_t*>(std::calloc(bytes + kHeader, 1));
  if (header == nullptr) return nullptr;
  HeaderOf(header) = Header{bytes, 0};
  return header + kHeader;
}

}  // namespace

uint8_t* AllocatePixels(size_t bytes) {
  return Allocate(bytes, true);
}

uint8_t* AllocatePixelsToOverwrite(size_t bytes) {
  return Allocate(bytes, false);
}

void ReleasePixels(uint8_t* p) {
  if (p == nullptr) return;
  uint8_t* header = p - kHeader;
  const size_t bytes = SizeOf(header);
  if (bytes < kMinCached || bytes > kMaxCachedBytes) {
    FreeBlock(header);
    return;
  }
  Cache& c = g_cache;
  while (c.count > 0 && (c.count >= kSlots || c.bytes + bytes > kMaxCachedBytes)) {
    uint8_t* oldest = c.blocks[0];
    c.RemoveAt(0);
    FreeBlock(oldest);
  }
  c.blocks[c.count++] = header;
  c.bytes += bytes;
}

}  // namespace lienzo::gdi::detail
