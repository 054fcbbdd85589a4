#pragma once
// Shared pieces of the imaging tests: the leak-checked fixture, and ways to
// make, paint and read bitmaps and palettes. A test keeps its bitmaps and
// palettes in the drawing layer's gdi::UniqueBitmap.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_testing.h"
#include "platform/gdi/owners.h"
#include "tests/support/leak_check.h"
#include "tests/support/screen_bitmap.h"

namespace lienzo::testing {

using NoLeakTest = LeakCheckedTest;

using PixelFn = std::function<gdi::COLORREF(int32_t x, int32_t y)>;

// A colour per position that differs between neighbours in every channel.
gdi::COLORREF Pattern(int32_t x, int32_t y);

gdi::HBITMAP MonoBitmap(int32_t width, int32_t height);
// A section of `bits` per pixel; indexed sections get `table` (or the layer's default).
gdi::HBITMAP Section(int32_t width, int32_t height, int32_t bits,
                     const std::vector<gdi::RGBQUAD>& table = {});
// A 16-bit section with 5-6-5 colour masks.
gdi::HBITMAP Section565(int32_t width, int32_t height);
// A palette of `entries` (made inside the drawing layer, which has no public
// way to build an arbitrary one).
gdi::HPALETTE MakePalette(const std::vector<gdi::PALETTEENTRY>& entries);
std::vector<gdi::PALETTEENTRY> Entries(int32_t count);

// An icon of `width` x `height` Pattern colours whose first column is transparent.
gdi::HICON MakeIcon(int32_t width, int32_t height);

gdi::BITMAP Describe(gdi::HBITMAP bitmap);
// The format header and colour table (or masks) the layer reports for `bitmap`.
gdi::BITMAPINFO Format(gdi::HBITMAP bitmap);

// Paints or reads every pixel through a memory surface that borrows the bitmap.
void Paint(gdi::HBITMAP bitmap, const PixelFn& colour);
std::vector<gdi::COLORREF> Pixels(gdi::HBITMAP bitmap);
// True when no surface holds the bitmap (it can be selected again).
bool Selectable(gdi::HBITMAP bitmap);

// The calls of `call` in a log.
std::vector<gdi::testing::CallRecord> Only(const std::vector<gdi::testing::CallRecord>& log,
                                           gdi::testing::Call call);

}  // namespace lienzo::testing
