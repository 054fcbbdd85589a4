#include "platform/ole/picture.h"

#include <cstdint>
#include <new>

#include "platform/gdi/metafile/metafile_ext.h"
#include "platform/gdi/owners.h"

namespace lienzo::ole {
namespace {

// The record size that each picture type must declare: the fields it uses and
// nothing beyond them.
uint32_t RecordSizeOf(uint32_t type) {
  switch (type) {
    case PICTYPE_BITMAP:
      return 16;
    case PICTYPE_METAFILE:
      return 20;
    case PICTYPE_ENHMETAFILE:
    case PICTYPE_ICON:
      return 12;
    default:
      return 0;
  }
}

// Inclusive bounds to a pixel count; an empty recording has right < left.
int32_t InclusiveExtent(int32_t low, int32_t high) {
  const int64_t n = static_cast<int64_t>(high) - low + 1;
  if (n <= 0) return 0;
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

struct PixelSize {
  int32_t width = 0;
  int32_t height = 0;
};

// The icon query hands out two new bitmaps; they are released before this
// returns whatever it found.
bool IconSize(gdi::HICON icon, PixelSize* size) {
  gdi::ICONINFO info{};
  if (!gdi::GetIconInfo(icon, &info)) return false;
  // Declared so that the colour bitmap is deleted first, then the mask.
  const gdi::UniqueBitmap mask(info.hbmMask);
  const gdi::UniqueBitmap colour(info.hbmColor);
  gdi::BITMAP bm{};
  bool ok = false;
  if (info.hbmColor != 0 && gdi::GetObjectA(info.hbmColor, sizeof bm, &bm) != 0) {
    *size = {bm.bmWidth, bm.bmHeight};
    ok = true;
  } else if (info.hbmColor == 0 && info.hbmMask != 0 &&
             gdi::GetObjectA(info.hbmMask, sizeof bm, &bm) != 0) {
    // A monochrome icon stacks its AND mask over its XOR mask.
    *size = {bm.bmWidth, bm.bmHeight / 2};
    ok = true;
  }
  return ok;
}

// Checks that the handle is what the description says and measures it.
HRESULT Measure(const PICTDESC& desc, PixelSize* size) {
  switch (desc.picType) {
    case PICTYPE_BITMAP: {
      if (gdi::GetObjectType(desc.handle) != gdi::OBJ_BITMAP) return rt::E_INVALIDARG;
      if (desc.field4 != 0 && gdi::GetObjectType(desc.field4) != gdi::OBJ_PAL)
        return rt::E_INVALIDARG;
      gdi::BITMAP bm{};
      if (gdi::GetObjectA(desc.handle, sizeof bm, &bm) == 0) return rt::E_INVALIDARG;
      *size = {bm.bmWidth, bm.bmHeight};
      return rt::S_OK;
    }
    case PICTYPE_METAFILE:
      if (gdi::GetObjectType(desc.handle) != gdi::OBJ_METAFILE) return rt::E_INVALIDARG;
      *size = {desc.field4, desc.field5};
      return rt::S_OK;
    case PICTYPE_ENHMETAFILE: {
      if (gdi::GetObjectType(desc.handle) != gdi::OBJ_ENHMETAFILE) return rt::E_INVALIDARG;
      gdi::ENHMETAHEADER header{};
      if (gdi::GetEnhMetaFileHeader(desc.handle, sizeof header, &header) == 0)
        return rt::E_INVALIDARG;
      *size = {InclusiveExtent(header.rclBounds.left, header.rclBounds.right),
               InclusiveExtent(header.rclBounds.top, header.rclBounds.bottom)};
      return rt::S_OK;
    }
    case PICTYPE_ICON:
      // Icons have no object type of their own; the icon query is the test.
      return IconSize(desc.handle, size) ? rt::S_OK : rt::E_INVALIDARG;
    default:
      return rt::E_INVALIDARG;
  }
}

class Picture final : public IPicture {
 public:
  Picture(const PICTDESC& desc, bool own, PixelSize size)
      : type_(desc.picType),
        handle_(desc.handle),
        palette_(desc.picType == PICTYPE_BITMAP ? desc.field4 : 0),
        own_(own),
        size_(size) {}
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  gdi::HANDLE Handle() const override { return handle_; }
  uint32_t Type() const override { return type_; }
  gdi::HPALETTE Palette() const override { return palette_; }
  int32_t WidthPx() const override { return size_.width; }
  int32_t HeightPx() const override { return size_.height; }

  bool Render(gdi::HDC hdc, int32_t x, int32_t y, int32_t cx, int32_t cy) const override {
    switch (type_) {
      case PICTYPE_NONE:
        return true;
      case PICTYPE_BITMAP:
        return RenderBitmap(hdc, x, y, cx, cy);
      case PICTYPE_METAFILE:
      case PICTYPE_ENHMETAFILE: {
        gdi::RECT rect;
        if (!Rectangle(x, y, cx, cy, &rect)) return false;
        if (type_ == PICTYPE_METAFILE) return gdi::PlayMetaFileInRect(hdc, handle_, &rect) != 0;
        return gdi::PlayEnhMetaFile(hdc, handle_, &rect) != 0;
      }
      case PICTYPE_ICON:
        return gdi::DrawIconEx(hdc, x, y, handle_, cx, cy) != 0;
      default:
        return false;
    }
  }

 private:
  ~Picture() {
    if (!own_ || handle_ == 0) return;
    switch (type_) {
      case PICTYPE_BITMAP:
        gdi::DeleteObject(handle_);
        break;
      case PICTYPE_METAFILE:
        gdi::DeleteMetaFile(handle_);
        break;
      case PICTYPE_ENHMETAFILE:
        gdi::DeleteEnhMetaFile(handle_);
        break;
      case PICTYPE_ICON:
        gdi::DestroyIcon(handle_);
        break;
      default:
        break;
    }
  }

  static bool Rectangle(int32_t x, int32_t y, int32_t cx, int32_t cy, gdi::RECT* out) {
    const int64_t right = static_cast<int64_t>(x) + cx;
    const int64_t bottom = static_cast<int64_t>(y) + cy;
    if (right < INT32_MIN || right > INT32_MAX || bottom < INT32_MIN || bottom > INT32_MAX) {
      return false;
    }
    *out = gdi::RECT{x, y, static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
    return true;
  }

  // The bitmap is lent to a memory surface of the target's format for one
  // copy; the surface gets its own object back before it is released.
  bool RenderBitmap(gdi::HDC hdc, int32_t x, int32_t y, int32_t cx, int32_t cy) const {
    if (cx == 0 || cy == 0) return true;
    const gdi::UniqueDc memory(gdi::CreateCompatibleDC(hdc));
    if (!memory) return false;
    const gdi::SelectionScope lent(memory.get(), handle_);
    if (!lent) return false;
    if (cx == size_.width && cy == size_.height) {
      return gdi::BitBlt(hdc, x, y, cx, cy, memory.get(), 0, 0, gdi::SRCCOPY) != 0;
    }
    const int32_t oldMode = gdi::SetStretchBltMode(hdc, gdi::HALFTONE);
    const bool ok = gdi::StretchBlt(hdc, x, y, cx, cy, memory.get(), 0, 0, size_.width,
                                    size_.height, gdi::SRCCOPY) != 0;
    if (oldMode != 0) gdi::SetStretchBltMode(hdc, oldMode);
    return ok;
  }

  uint32_t refs_ = 1;
  uint32_t type_;
  gdi::HANDLE handle_;
  gdi::HPALETTE palette_;
  bool own_;
  PixelSize size_;
};

}  // namespace

HRESULT OleCreatePictureIndirect(const PICTDESC* desc, const rt::Guid& riid, int32_t own,
                                 IPicture** out) {
  if (out == nullptr) return rt::E_POINTER;
  *out = nullptr;
  if (!(riid == IID_IPicture)) return rt::E_NOINTERFACE;

  // No description, or one of type none, is the empty picture: it has no
  // handle and draws nothing.
  PICTDESC empty{};
  empty.cbSizeofstruct = 8;
  const PICTDESC& d = desc != nullptr ? *desc : empty;
  PixelSize size;
  if (d.picType == PICTYPE_NONE) {
    if (d.cbSizeofstruct < 8 || d.cbSizeofstruct > sizeof(PICTDESC) || d.handle != 0) {
      return rt::E_INVALIDARG;
    }
  } else {
    if (d.cbSizeofstruct != RecordSizeOf(d.picType)) return rt::E_INVALIDARG;
    const HRESULT hr = Measure(d, &size);
    if (hr != rt::S_OK) return hr;
  }
  // Fields beyond the declared record size are not the caller's to set.
  PICTDESC used{};
  used.cbSizeofstruct = d.cbSizeofstruct;
  used.picType = d.picType;
  used.handle = d.handle;
  if (d.cbSizeofstruct >= 16) used.field4 = d.field4;
  if (d.cbSizeofstruct >= 20) used.field5 = d.field5;
  if (d.picType == PICTYPE_METAFILE) size = {used.field4, used.field5};

  auto* picture = new (std::nothrow) Picture(used, own != 0, size);
  if (picture == nullptr) return rt::E_OUTOFMEMORY;
  *out = picture;
  return rt::S_OK;
}

}  // namespace lienzo::ole
