#pragma once
// Move-only owners of the drawing layer's handles, for the code above it and
// for the tests:
//   UniqueDc        a memory surface, given back with DeleteDC;
//   UniqueBitmap    a bitmap, or any other object DeleteObject frees (a
//                   palette), given back with DeleteObject;
//   SelectionScope  one SelectObject, undone on exit by selecting the object
//                   it replaced back into the surface.
// Each gives back what it holds exactly once, and makes no call at all when it
// holds nothing. Declared in this order, a surface, its bitmap and the
// selection are released the way the layer's rules ask: the replaced object
// goes back, the bitmap that comes out is deleted, then the surface.
#include <utility>

#include "platform/gdi/gdi.h"

namespace lienzo::gdi {

namespace detail {

// The common part of UniqueDc and UniqueBitmap: a handle (0 = none) and the
// call that gives it back.
template <BOOL (*Free)(int32_t)>
class UniqueHandle {
 public:
  UniqueHandle() noexcept = default;
  explicit UniqueHandle(int32_t handle) noexcept : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  int32_t get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != 0; }

  // Hands the handle over without giving it back; the owner is empty after.
  [[nodiscard]] int32_t release() noexcept { return std::exchange(handle_, 0); }

  // Gives back what is held (if anything), then holds `handle`.
  void reset(int32_t handle = 0) noexcept {
    const int32_t old = std::exchange(handle_, handle);
    if (old != 0) Free(old);
  }

 private:
  int32_t handle_ = 0;
};

}  // namespace detail

using UniqueDc = detail::UniqueHandle<DeleteDC>;
using UniqueBitmap = detail::UniqueHandle<DeleteObject>;

class SelectionScope {
 public:
  SelectionScope() noexcept = default;
  // Selects `object` into `surface`. The call is made whatever the arguments
  // are; when it fails (returns 0) the scope holds nothing and restores nothing.
  SelectionScope(HDC surface, HGDIOBJ object) noexcept
      : surface_(surface), previous_(SelectObject(surface, object)) {}
  SelectionScope(SelectionScope&& other) noexcept
      : surface_(other.surface_), previous_(std::exchange(other.previous_, 0)) {}
  SelectionScope& operator=(SelectionScope&& other) noexcept {
    if (this != &other) {
      Restore();
      surface_ = other.surface_;
      previous_ = std::exchange(other.previous_, 0);
    }
    return *this;
  }
  SelectionScope(const SelectionScope&) = delete;
  SelectionScope& operator=(const SelectionScope&) = delete;
  ~SelectionScope() { Restore(); }

  // The object the selection replaced (0 when it failed or was undone).
  HGDIOBJ get() const noexcept { return previous_; }
  HDC surface() const noexcept { return surface_; }
  explicit operator bool() const noexcept { return previous_ != 0; }

  // Puts the replaced object back now and returns what the surface hands
  // back (the selected object, or 0 should the restoring call fail); 0 and
  // no call when there is nothing to restore.
  HGDIOBJ Restore() noexcept {
    const HGDIOBJ previous = std::exchange(previous_, 0);
    return previous != 0 ? SelectObject(surface_, previous) : 0;
  }

  // Forgets the selection without restoring it; returns the replaced object.
  [[nodiscard]] HGDIOBJ release() noexcept { return std::exchange(previous_, 0); }

 private:
  HDC surface_ = 0;
  HGDIOBJ previous_ = 0;
};

}  // namespace lienzo::gdi
