#pragma once
// Picture objects: a reference-counted wrapper around a drawing-layer handle
// (bitmap, Windows metafile, enhanced metafile or icon) that knows its type and
// size and can draw itself into a surface.
#include <cstdint>

#include "platform/core/guid.h"
#include "platform/core/hresult.h"
#include "platform/gdi/gdi.h"

namespace lienzo::ole {

using rt::HRESULT;

inline constexpr rt::Guid IID_IPicture = rt::MakeGuid("{7BF80980-BF32-101A-8BBB-00AA00300CAB}");

// Picture types.
inline constexpr uint32_t PICTYPE_NONE = 0;
inline constexpr uint32_t PICTYPE_BITMAP = 1;
inline constexpr uint32_t PICTYPE_METAFILE = 2;
inline constexpr uint32_t PICTYPE_ICON = 3;
inline constexpr uint32_t PICTYPE_ENHMETAFILE = 4;

// 32-bit fields: size of the record, picture type, handle, then per type
// (bitmap: palette; Windows metafile: x extent, y extent).
struct PICTDESC {
  uint32_t cbSizeofstruct = 0;
  uint32_t picType = 0;
  int32_t handle = 0;
  int32_t field4 = 0;
  int32_t field5 = 0;
};

class IPicture {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual gdi::HANDLE Handle() const = 0;
  virtual uint32_t Type() const = 0;
  virtual gdi::HPALETTE Palette() const = 0;
  // Natural size in pixels (a metafile's extents, an icon's or bitmap's size).
  virtual int32_t WidthPx() const = 0;
  virtual int32_t HeightPx() const = 0;
  // Draws the whole picture into (x, y, cx, cy) of `hdc`.
  virtual bool Render(gdi::HDC hdc, int32_t x, int32_t y, int32_t cx, int32_t cy) const = 0;

 protected:
  ~IPicture() = default;
};

// A new picture object with one reference in *out. With `own` non-zero the
// object destroys the handle when its last reference goes (DeleteObject,
// DeleteMetaFile, DeleteEnhMetaFile or DestroyIcon by type); a bitmap's
// palette always stays the caller's.
//
// The record size must be exactly what the type uses (bitmap 16, Windows
// metafile 20, enhanced metafile 12, icon 12) and the handle must be a live
// object of that type (a bitmap's palette, when non-zero, a live palette);
// otherwise E_INVALIDARG, and the handle is left alone whatever `own` says.
// Fields beyond the record size are ignored. A null description, or one of
// type PICTYPE_NONE without a handle, gives the empty picture: no handle, size
// 0 x 0, and Render draws nothing and succeeds. Other results: E_POINTER for a
// null `out`, E_NOINTERFACE unless `riid` is IID_IPicture (*out is then null).
//
// Sizes: a bitmap's pixel size; a Windows metafile's extents from the
// description; an enhanced metafile's inclusive header bounds; an icon's
// image size. Render scales a bitmap in HALFTONE (a plain copy at its own
// size) and plays a metafile so that its frame fills the rectangle; the
// target surface keeps its selected objects and its stretch mode.
HRESULT OleCreatePictureIndirect(const PICTDESC* desc, const rt::Guid& riid, int32_t own,
                                 IPicture** out);

// Owning reference to a picture object (move-only, like every holder of a
// counted reference here; copy with Share()).
class PicturePtr {
 public:
  PicturePtr() = default;
  explicit PicturePtr(IPicture* adopt) : p_(adopt) {}
  PicturePtr(PicturePtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  PicturePtr& operator=(PicturePtr&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  PicturePtr(const PicturePtr&) = delete;
  PicturePtr& operator=(const PicturePtr&) = delete;
  ~PicturePtr() { reset(); }

  PicturePtr Share() const {
    if (p_) p_->AddRef();
    return PicturePtr(p_);
  }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  IPicture* get() const { return p_; }
  IPicture* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  IPicture* p_ = nullptr;
};

}  // namespace lienzo::ole
