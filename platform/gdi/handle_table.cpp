/*
 * Issues and takes back the slots behind the handles, keeping two parallel vectors in step: one
 * holds what a lookup reads, the other ownership, generation and free-list links. Add takes the
 * head of the free list or grows both vectors; Remove retires a slot under its next generation and
 * queues it at the tail.
 */
#include "platform/gdi/handle_table.h"

#include <utility>

namespace lienzo::gdi::detail {

#if defined(__EMSCRIPTEN__)
// emscripten's libc++ has no constexpr vector; the table is made before every
// other static object of the module instead.
__attribute__((init_priority(101))) HandleTable g_handleTable;
#else
constinit HandleTable g_handleTable;
#endif

HANDLE HandleTable::Add(Kind kind, std::unique_ptr<GdiObject> object, bool counted) {
  if (!object || kind == Kind::None || kind == Kind::Count) return 0;
  if (slots_.empty()) {  // slot 0: never issued
    slots_.emplace_back();
    owners_.emplace_back();
  }
  uint32_t index = freeHead_;
  if (index != 0) {
    freeHead_ = owners_[index].nextFree;
    if (freeHead_ == 0) freeTail_ = 0;
  } else {
    // The size includes reserved slot 0, so growth stops at 65536 slots, the last index being
    // 65535.
    if (slots_.size() > kIndexMask) return 0;
    slots_.emplace_back();
    owners_.emplace_back();
    index = static_cast<uint32_t>(slots_.size() - 1);
  }
  // Growing may have moved the vector's storage, so the pointer and count used by the inline
  // lookups are renewed.
  hot_ = slots_.data();
  count_ = static_cast<uint32_t>(slots_.size());
  Owner& o = owners_[index];
  Slot& s = slots_[index];
  o.nextFree = 0;
  s.object = object.get();
  o.object = std::move(object);
  s.kind = kind;
  s.counted = counted;
  // Slot 5 in generation 2 gives 2 * 65536 + 5 = 131077.
  s.handle = static_cast<HANDLE>((o.generation << kIndexBits) | index);
  if (counted) ++live_[static_cast<int>(kind)];
  return s.handle;
}

void HandleTable::CountMiss(HANDLE h, Kind kind) {
  if (h == 0) return;  // "none", not a bad handle
  const uint32_t index = static_cast<uint32_t>(h) & kIndexMask;
  if (h > 0 && index < count_ && hot_[index].handle == h && hot_[index].kind != kind) {
    ++wrongKindLookups_;
  } else {
    ++staleLookups_;
  }
}

std::unique_ptr<GdiObject> HandleTable::Remove(HANDLE h, Kind kind) {
  if (Find(h, kind) == nullptr) return nullptr;
  // A removed surface may be the one the pixel calls remember.
  InvalidatePixelCaches();
  const uint32_t index = static_cast<uint32_t>(h) & kIndexMask;
  Slot& s = slots_[index];
  Owner& o = owners_[index];
  std::unique_ptr<GdiObject> object = std::move(o.object);
  if (s.counted) --live_[static_cast<int>(kind)];
  // Zeroing the stored handle makes further lookups of the old one miss at once, even before the
  // slot is reused.
  s = Slot{};
  o.generation = (o.generation + 1) & kGenerationMask;
  o.nextFree = 0;
  if (freeTail_ != 0) {
    owners_[freeTail_].nextFree = index;
  } else {
    freeHead_ = index;
  }
  freeTail_ = index;
  return object;
}

}  // namespace lienzo::gdi::detail
