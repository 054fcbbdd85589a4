#include "platform/gdi/handle_table.h"

#include <utility>

namespace lienzo::gdi::detail {

constinit HandleTable g_handleTable;

HANDLE HandleTable::Add(Kind kind, std::unique_ptr<GdiObject> object, bool counted) {
  if (!object || kind == Kind::None || kind == Kind::Count) return 0;
  if (slots_.empty()) slots_.emplace_back();  // slot 0: never issued
  uint32_t index = freeHead_;
  if (index != 0) {
    freeHead_ = slots_[index].nextFree;
    if (freeHead_ == 0) freeTail_ = 0;
  } else {
    if (slots_.size() > kIndexMask) return 0;
    slots_.emplace_back();
    index = static_cast<uint32_t>(slots_.size() - 1);
  }
  Slot& s = slots_[index];
  s.object = std::move(object);
  s.kind = kind;
  s.counted = counted;
  s.nextFree = 0;
  s.handle = static_cast<HANDLE>((s.generation << kIndexBits) | index);
  if (counted) ++live_[static_cast<int>(kind)];
  return s.handle;
}

std::unique_ptr<GdiObject> HandleTable::Remove(HANDLE h, Kind kind) {
  if (Find(h, kind) == nullptr) return nullptr;
  const uint32_t index = static_cast<uint32_t>(h) & kIndexMask;
  Slot& s = slots_[index];
  std::unique_ptr<GdiObject> object = std::move(s.object);
  if (s.counted) --live_[static_cast<int>(kind)];
  s.handle = 0;
  s.kind = Kind::None;
  s.counted = false;
  s.generation = (s.generation + 1) & kGenerationMask;
  s.nextFree = 0;
  if (freeTail_ != 0) {
    slots_[freeTail_].nextFree = index;
  } else {
    freeHead_ = index;
  }
  freeTail_ = index;
  return object;
}

}  // namespace lienzo::gdi::detail
