// Memory surfaces, the screen's surface, selection and the stock objects.
//
// Selection rules: a bitmap is held by at most one surface at a time (the
// shared 1x1 stock bitmap excepted), so selecting a bitmap that another
// surface holds fails. Held bitmaps and palettes cannot be deleted. DeleteDC
// frees a surface and lets go of what it held: a bitmap still selected into a
// deleted surface is free again and can be selected or deleted.
#include "platform/gdi/call_hooks.h"
#include "platform/gdi/color_tables.h"
#include "platform/gdi/gdi_access.h"
#include "platform/gdi/objects.h"

namespace lienzo::gdi {

using detail::Bitmap;
using detail::InjectFailure;
using detail::Kind;
using detail::Logged;
using detail::Lookup;
using detail::Palette;
using detail::Surface;
using detail::Table;
using testing::Call;

namespace detail {

HBITMAP StockBitmap() {
  static const HBITMAP stock = [] {
    auto b = MakeBitmap(1, 1, MonochromeFormat(), false);
    if (!b) return HBITMAP{0};
    FillDefaultColors(*b);
    b->stock = true;
    b->readOnly = true;  // shared by every new surface: nobody may paint it
    return AddBitmap(std::move(b));
  }();
  return stock;
}

HPALETTE StockPalette() {
  static const HPALETTE stock = [] {
    auto p = std::make_unique<Palette>();
    p->stock = true;
    for (uint32_t c : StaticColors()) {
      p->entries.push_back({static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                            static_cast<uint8_t>(c), 0});
    }
    return Table().Add(std::move(p), false);
  }();
  return stock;
}

namespace {

// The desktop window is not a table object; it only names the screen.
constexpr HWND kDesktopWindow = 0x00010010;

int32_t g_screenBorrows = 0;

HDC ScreenSurface() {
  static const HDC screen = [] {
    auto b = MakeBitmap(kScreenWidth, kScreenHeight, ScreenFormat(), false);
    if (!b) return HDC{0};
    b->stock = true;
    Bitmap* raw = b.get();
    const HBITMAP bitmap = AddBitmap(std::move(b));
    if (bitmap == 0 || StockPalette() == 0) return HDC{0};
    auto s = std::make_unique<Surface>();
    s->screen = true;
    s->palette = StockPalette();
    Lookup<Palette>(s->palette)->selections++;
    s->Attach(bitmap, raw);
    const HDC hdc = Table().Add(std::move(s), false);
    raw->heldBy = hdc;  // never selectable elsewhere
    return hdc;
  }();
  return screen;
}

}  // namespace

int32_t ScreenBorrowCount() {
  return g_screenBorrows;
}

}  // namespace detail

HDC CreateCompatibleDC(HDC hdc) {
  if (InjectFailure(Call::CreateCompatibleDC)) return Logged(Call::CreateCompatibleDC, hdc, 0, 0);
  if (hdc != 0 && Table().KindOf(hdc) != Kind::EnhMetaDC && Lookup<Surface>(hdc) == nullptr) {
    return Logged(Call::CreateCompatibleDC, hdc, 0, 0);
  }
  const HBITMAP stockBitmap = detail::StockBitmap();
  const HPALETTE stockPalette = detail::StockPalette();
  if (stockBitmap == 0 || stockPalette == 0) return Logged(Call::CreateCompatibleDC, hdc, 0, 0);
  auto s = std::make_unique<Surface>();
  s->Attach(stockBitmap, Lookup<Bitmap>(stockBitmap));
  s->palette = stockPalette;
  const HDC result = Table().Add(std::move(s));
  if (result != 0) Lookup<Palette>(stockPalette)->selections++;
  return Logged(Call::CreateCompatibleDC, hdc, 0, result);
}

BOOL DeleteDC(HDC hdc) {
  if (InjectFailure(Call::DeleteDC)) return Logged(Call::DeleteDC, hdc, 0, 0);
  if (Table().KindOf(hdc) == Kind::EnhMetaDC) {
    // A recording that is never closed is simply dropped.
    return Logged(Call::DeleteDC, hdc, 0, Table().Remove(hdc, Kind::EnhMetaDC) ? 1 : 0);
  }
  Surface* s = Lookup<Surface>(hdc);
  if (s == nullptr || s->screen) return Logged(Call::DeleteDC, hdc, 0, 0);
  if (Bitmap* b = Lookup<Bitmap>(s->bitmap); b != nullptr && b->heldBy == hdc) b->heldBy = 0;
  if (Palette* p = Lookup<Palette>(s->palette)) p->selections--;
  Table().Remove(hdc, Kind::Surface);
  return Logged(Call::DeleteDC, hdc, 0, 1);
}

HWND GetDesktopWindow() {
  return detail::kDesktopWindow;
}

HDC GetDC(HWND hwnd) {
  if (InjectFailure(Call::GetDC)) return Logged(Call::GetDC, hwnd, 0, 0);
  if (hwnd != 0 && hwnd != detail::kDesktopWindow) return Logged(Call::GetDC, hwnd, 0, 0);
  const HDC screen = detail::ScreenSurface();
  if (screen == 0) return Logged(Call::GetDC, hwnd, 0, 0);
  ++detail::g_screenBorrows;
  return Logged(Call::GetDC, hwnd, 0, screen);
}

int32_t ReleaseDC(HWND hwnd, HDC hdc) {
  if (InjectFailure(Call::ReleaseDC)) return Logged(Call::ReleaseDC, hwnd, hdc, 0);
  const Surface* s = Lookup<Surface>(hdc);
  if (s == nullptr || !s->screen || (hwnd != 0 && hwnd != detail::kDesktopWindow) ||
      detail::g_screenBorrows == 0) {
    return Logged(Call::ReleaseDC, hwnd, hdc, 0);
  }
  --detail::g_screenBorrows;
  return Logged(Call::ReleaseDC, hwnd, hdc, 1);
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  if (InjectFailure(Call::SelectObject)) return Logged(Call::SelectObject, hdc, obj, 0);
  Surface* s = Lookup<Surface>(hdc);
  if (s == nullptr) return Logged(Call::SelectObject, hdc, obj, 0);
  if (Bitmap* b = detail::Probe<Bitmap>(obj)) {
    if (obj == s->bitmap) return Logged(Call::SelectObject, hdc, obj, obj);
    // The screen keeps its own pixels; a bitmap lives in one surface at a time.
    if (s->screen || b->heldBy != 0) return Logged(Call::SelectObject, hdc, obj, 0);
    const HBITMAP previous = s->bitmap;
    if (Bitmap* old = Lookup<Bitmap>(previous); old != nullptr && old->heldBy == hdc) {
      old->heldBy = 0;
    }
    if (!b->stock) b->heldBy = hdc;
    s->Attach(obj, b);
    return Logged(Call::SelectObject, hdc, obj, previous);
  }
  if (Palette* p = Lookup<Palette>(obj)) {
    const HPALETTE previous = s->palette;
    if (obj != previous) {
      if (Palette* old = Lookup<Palette>(previous)) old->selections--;
      p->selections++;
      s->palette = obj;
    }
    return Logged(Call::SelectObject, hdc, obj, previous);
  }
  return Logged(Call::SelectObject, hdc, obj, 0);
}

int32_t SetStretchBltMode(HDC hdc, int32_t mode) {
  if (InjectFailure(Call::SetStretchBltMode)) return Logged(Call::SetStretchBltMode, hdc, mode, 0);
  Surface* s = Lookup<Surface>(hdc);
  if (s == nullptr || mode < BLACKONWHITE || mode > HALFTONE) {
    return Logged(Call::SetStretchBltMode, hdc, mode, 0);
  }
  const int32_t previous = s->stretchMode;
  s->stretchMode = mode;
  return Logged(Call::SetStretchBltMode, hdc, mode, previous);
}

int32_t GetStretchBltMode(HDC hdc) {
  const Surface* s = Lookup<Surface>(hdc);
  return s != nullptr ? s->stretchMode : 0;
}

bool AccessPixels(HBITMAP bmp, PixelView* out) {
  const Bitmap* b = Lookup<Bitmap>(bmp);
  if (b == nullptr || out == nullptr) return false;
  out->top = b->top;
  out->width = b->width;
  out->height = b->height;
  out->stride = static_cast<int32_t>(b->stride);
  out->bitsPixel = b->format.bitsPixel;
  return true;
}

HBITMAP GetSelectedBitmap(HDC hdc) {
  const Surface* s = Lookup<Surface>(hdc);
  return s != nullptr ? s->bitmap : 0;
}

bool GetSurfaceSize(HDC hdc, int32_t* width, int32_t* height) {
  const Surface* s = Lookup<Surface>(hdc);
  if (s == nullptr) return false;
  if (width != nullptr) *width = s->width;
  if (height != nullptr) *height = s->height;
  return true;
}

}  // namespace lienzo::gdi
