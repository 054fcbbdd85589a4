#pragma once
// The one process-wide table that issues every drawing-layer handle.
//
// A handle is a positive 32-bit value: the slot index in the low kIndexBits
// bits and the slot's generation above it (bit 31 stays clear, so a handle is
// never negative). Slot 0 is reserved, so 0 is never a valid handle. Every slot
// stores the exact handle it was issued under and a kind tag; a lookup
// compares both, so a stale (deleted, slot since reused), forged or wrong-kind
// handle simply finds nothing. Freed slots go to the back of a FIFO free list
// and come back with the next generation, which keeps a just-deleted handle
// invalid for as long as possible.
//
// 16 slot bits allow 65535 live objects, far more than a control ever holds,
// and leave 15 generation bits: a slot is reused 32768 times before a stale
// handle to it could name a new object (every transform frees and reuses a
// surface and a bitmap, so a small generation wraps within one session).
//
// A lookup that finds nothing for a non-zero handle is counted, as stale
// (deleted, reused, forged) or wrong-kind (a live handle of another kind), so
// tests can prove that the code above never hands the layer a bad handle.
// Code that dispatches on the kind of a handle it was given asks KindOf first
// (or Probe), which does not count a kind mismatch.
//
// Lookup is an index, one compare of handle and kind, and a load. No
// allocation, no lock, no virtual call. The table is single-threaded by
// design: every caller runs on the host's UI thread, so nothing here is locked.
//
// Adding a new object kind (metafiles, icons, recording surfaces):
//   struct MyThing : GdiObject {
//     static constexpr Kind kKind = Kind::Icon;
//     ...payload...
//   };
//   HANDLE h = Table().Add(std::make_unique<MyThing>(...));  // 0 when full
//   MyThing* t = Lookup<MyThing>(h);                           // nullptr if bad
//   std::unique_ptr<GdiObject> gone = Table().Remove(h, MyThing::kKind);
// The object is destroyed when the returned pointer goes out of scope, after
// its slot is already free, so a destructor may itself use the table.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"

namespace lienzo::gdi::detail {

enum class Kind : uint8_t {
  None = 0,
  Surface,  // memory surfaces and the screen's surface
  Bitmap,   // device bitmaps, monochrome bitmaps, sections
  Palette,
  Metafile,     // Windows metafile
  EnhMetafile,  // enhanced metafile
  Icon,
  EnhMetaDC,  // a surface that records an enhanced metafile
  Count,
};
inline constexpr int kKindCount = static_cast<int>(Kind::Count);

// Base of every payload. The destructor is the only virtual member, and it
// runs only when an object is removed, never on a lookup.
class GdiObject {
 public:
  GdiObject() = default;
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  virtual ~GdiObject() = default;
};

class HandleTable {
 public:
  static constexpr int kIndexBits = 16;
  static constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
  static constexpr int kGenerationBits = 31 - kIndexBits;
  static constexpr uint32_t kGenerationMask = (1u << kGenerationBits) - 1;

  // Stores `object` under a new handle. `counted` objects show in LiveCount
  // (stock objects and the screen's surface are not). Returns 0 when the
  // table is full or `object` is null.
  HANDLE Add(Kind kind, std::unique_ptr<GdiObject> object, bool counted = true);
  template <class T>
  HANDLE Add(std::unique_ptr<T> object, bool counted = true) {
    return Add(T::kKind, std::unique_ptr<GdiObject>(std::move(object)), counted);
  }

  // The object behind `h` when it is live and of `kind`, else nullptr (and
  // the miss counted).
  GdiObject* Find(HANDLE h, Kind kind) {
    const uint32_t index = static_cast<uint32_t>(h) & kIndexMask;
    if (h > 0 && index < count_) [[likely]] {
      const Slot& s = hot_[index];
      if (s.handle == h && s.kind == kind) [[likely]]
        return s.object;
    }
    CountMiss(h, kind);
    return nullptr;
  }
  // As Find, but a live handle of another kind is not counted: for code that
  // tries the kinds an argument may have.
  GdiObject* Probe(HANDLE h, Kind kind) {
    const Kind k = KindOf(h);
    return k == kind ? hot_[static_cast<uint32_t>(h) & kIndexMask].object : nullptr;
  }

  // The kind of a live handle, Kind::None for anything else (a non-zero
  // handle that is not live is counted as stale).
  Kind KindOf(HANDLE h) {
    const uint32_t index = static_cast<uint32_t>(h) & kIndexMask;
    if (h <= 0 || index >= count_ || hot_[index].handle != h) {
      if (h != 0) ++staleLookups_;
      return Kind::None;
    }
    return hot_[index].kind;
  }

  // Frees the slot of a live handle of `kind` and hands its object back
  // (nullptr, and nothing changed, when the handle is not live or of another kind).
  std::unique_ptr<GdiObject> Remove(HANDLE h, Kind kind);

  int32_t LiveCount(Kind kind) const { return live_[static_cast<int>(kind)]; }

  // Lookups of non-zero handles that found nothing, since the last reset.
  int64_t StaleLookups() const { return staleLookups_; }
  int64_t WrongKindLookups() const { return wrongKindLookups_; }
  void ResetLookupCounts() {
    staleLookups_ = 0;
    wrongKindLookups_ = 0;
  }

 private:
  // What a lookup reads, 16 bytes per slot so an index is a shift.
  struct Slot {
    HANDLE handle = 0;  // the handle issued for this slot, 0 while free
    Kind kind = Kind::None;
    bool counted = false;
    GdiObject* object = nullptr;
  };
  static_assert(sizeof(Slot) <= 16);
  // What only creation and removal touch.
  struct Owner {
    std::unique_ptr<GdiObject> object;
    uint32_t generation = 0;
    uint32_t nextFree = 0;  // 0 ends the free list (slot 0 is never free)
  };

  std::vector<Slot> slots_;
  std::vector<Owner> owners_;
  const Slot* hot_ = nullptr;  // slots_.data(), kept beside the count for one-line lookups
  uint32_t count_ = 0;
  uint32_t freeHead_ = 0;
  uint32_t freeTail_ = 0;
  int32_t live_[kKindCount] = {};
  int64_t staleLookups_ = 0;
  int64_t wrongKindLookups_ = 0;

  [[gnu::noinline, gnu::cold]] void CountMiss(HANDLE h, Kind kind);
};

// The process-wide table (constant-initialised, so usable from any static
// initialiser; inline so a lookup costs no call).
extern HandleTable g_handleTable;
inline HandleTable& Table() {
  return g_handleTable;
}

template <class T>
T* Lookup(HANDLE h) {
  return static_cast<T*>(Table().Find(h, T::kKind));
}
template <class T>
T* Probe(HANDLE h) {
  return static_cast<T*>(Table().Probe(h, T::kKind));
}

}  // namespace lienzo::gdi::detail
