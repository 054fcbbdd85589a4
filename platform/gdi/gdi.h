#pragma once
// Lienzo's handle-based drawing layer. Every object (surface, bitmap, palette,
// metafile, icon) is a 32-bit handle issued by one process-wide handle table;
// 0 means none or failure. Calls report failure by their result (0 / FALSE),
// never by exception, and never touch another object through a stale, deleted
// or forged handle.
//
// The screen is a fixed 32 bits-per-pixel BGRX surface of kScreenWidth x
// kScreenHeight pixels; screen-format bitmaps have that format.
#include <cstdint>

#include "platform/gdi/orientation.h"

namespace lienzo::gdi {

using BOOL = int32_t;
using HANDLE = int32_t;
using HGDIOBJ = int32_t;
using HDC = int32_t;
using HBITMAP = int32_t;
using HPALETTE = int32_t;
using HWND = int32_t;
using HMETAFILE = int32_t;
using HENHMETAFILE = int32_t;
using HICON = int32_t;
using COLORREF = uint32_t;

inline constexpr int32_t kScreenWidth = 1920;
inline constexpr int32_t kScreenHeight = 1080;
inline constexpr int32_t kScreenBitsPixel = 32;

// The bits per pixel a bitmap may have: 1, 4 and 8 (indexed), 16, 24, 32.
constexpr bool ValidDepth(uint32_t bitsPixel) {
  return bitsPixel == 1 || bitsPixel == 4 || bitsPixel == 8 || bitsPixel == 16 || bitsPixel == 24 ||
         bitsPixel == 32;
}

inline constexpr uint32_t SRCCOPY = 0x00CC0020;
inline constexpr uint32_t DIB_RGB_COLORS = 0;
inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t BI_RLE8 = 1;
inline constexpr uint32_t BI_RLE4 = 2;
inline constexpr uint32_t BI_BITFIELDS = 3;
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Stretch modes.
inline constexpr int32_t BLACKONWHITE = 1;  // shrink by AND
inline constexpr int32_t WHITEONBLACK = 2;  // shrink by OR
inline constexpr int32_t COLORONCOLOR = 3;  // nearest pixel
inline constexpr int32_t HALFTONE = 4;      // area average / interpolation

// GetObjectType results.
inline constexpr int32_t OBJ_DC = 3;
inline constexpr int32_t OBJ_PAL = 5;
inline constexpr int32_t OBJ_BITMAP = 7;
inline constexpr int32_t OBJ_METAFILE = 9;
inline constexpr int32_t OBJ_MEMDC = 10;
inline constexpr int32_t OBJ_ENHMETADC = 12;
inline constexpr int32_t OBJ_ENHMETAFILE = 13;

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
         (static_cast<COLORREF>(b) << 16);
}
constexpr uint8_t GetRValue(COLORREF c) {
  return static_cast<uint8_t>(c);
}
constexpr uint8_t GetGValue(COLORREF c) {
  return static_cast<uint8_t>(c >> 8);
}
constexpr uint8_t GetBValue(COLORREF c) {
  return static_cast<uint8_t>(c >> 16);
}

// The records keep their 32-bit layout on every machine.
struct BITMAP {
  int32_t bmType;  // always 0
  int32_t bmWidth;
  int32_t bmHeight;
  int32_t bmWidthBytes;  // bytes per row, rounded up to 16 bits for device bitmaps, 32 for sections
  uint16_t bmPlanes;     // always 1
  uint16_t bmBitsPixel;
  uint32_t bmBits;  // a non-zero token for a device-independent section, 0 otherwise
};
static_assert(sizeof(BITMAP) == 24);

struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;  // positive: rows bottom-up; negative: top-down
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

// A header followed by a full colour table (or, for BI_BITFIELDS, the three
// masks red, green, blue in the first three entries).
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[256];
};

struct PALETTEENTRY {
  uint8_t peRed;
  uint8_t peGreen;
  uint8_t peBlue;
  uint8_t peFlags;
};
static_assert(sizeof(PALETTEENTRY) == 4);

struct RECT {
  int32_t left, top, right, bottom;
};

// --- surfaces -------------------------------------------------------------
HDC CreateCompatibleDC(HDC hdc);  // 0: the screen's format
BOOL DeleteDC(HDC hdc);
HWND GetDesktopWindow();
HDC GetDC(HWND hwnd);  // the desktop window (or 0) gives the screen's surface
int32_t ReleaseDC(HWND hwnd, HDC hdc);

// --- bitmaps --------------------------------------------------------------
// A width or height of 0 makes an empty bitmap (a real handle with no pixels);
// negative sizes, and bitmaps over 2^28 pixels or 1 GiB, fail with 0. New
// bitmaps start black.
// The format follows what the surface holds: screen format for the screen
// (or 0), the selected bitmap's depth, masks and colour table for a memory
// surface (monochrome while the stock bitmap is selected); never a section.
HBITMAP CreateCompatibleBitmap(HDC hdc, int32_t width, int32_t height);
// The same bitmap (checks, failure injection and call log included) for a
// work bitmap that its caller fills whole before it reads a pixel and then
// copies out once: its pixels are not cleared first and may hold anything,
// and a BitBlt that reads all of it onto a device bitmap of exactly its size
// and format (not a section) may hand that bitmap its memory instead of
// copying, leaving it holding anything again.
HBITMAP CreateCompatibleBitmapToOverwrite(HDC hdc, int32_t width, int32_t height);
// The same for a bitmap that its caller writes whole before any pixel is
// read and then keeps: not cleared first, and never handing its memory over.
HBITMAP CreateCompatibleBitmapToFill(HDC hdc, int32_t width, int32_t height);
HBITMAP CreateBitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bitsPerPixel,
                     const void* bits);
// `bits` (may be null) receives a pointer to the section's pixel rows, laid
// out exactly as the header describes (bottom-up for a positive height).
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, uint32_t usage, void** bits,
                         HANDLE section, uint32_t offset);
// (bitmap, 24, BITMAP*) or (palette, >= 2, uint16/int32 count*). Returns bytes written, 0 on
// failure.
int32_t GetObjectA(HGDIOBJ obj, int32_t size, void* out);
// With bits == null: fills the header (and, when biBitCount is already set,
// the colour table or masks). With bits: converts `lines` rows starting at
// `start` into the format of `info` (1/4/8/16/24/32 bits, BI_RGB or BI_BITFIELDS).
int32_t GetDIBits(HDC hdc, HBITMAP bmp, uint32_t start, uint32_t lines, void* bits,
                  BITMAPINFO* info, uint32_t usage);
// A bitmap lives in one surface at a time (selecting one that another surface
// holds fails); a palette may be selected into several. New memory surfaces
// hold a shared read-only 1x1 monochrome stock bitmap and a default palette.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
// Fails (FALSE, object intact) for an object a surface holds and for stock objects.
BOOL DeleteObject(HGDIOBJ obj);
int32_t GetObjectType(HGDIOBJ obj);

// --- copies and pixels ----------------------------------------------------
BOOL BitBlt(HDC dst, int32_t x, int32_t y, int32_t cx, int32_t cy, HDC src, int32_t x1, int32_t y1,
            uint32_t rop);
BOOL StretchBlt(HDC dst, int32_t xDest, int32_t yDest, int32_t wDest, int32_t hDest, HDC src,
                int32_t xSrc, int32_t ySrc, int32_t wSrc, int32_t hSrc, uint32_t rop);
int32_t SetStretchBltMode(HDC hdc, int32_t mode);  // previous mode, 0 on failure
int32_t GetStretchBltMode(HDC hdc);
// GetPixel (CLR_INVALID outside the surface or for a bad handle) and
// SetPixelV are inline, in pixel_cache.h below.
// Draws the top-left width x height block of `src` turned by `turn` at (0, 0)
// of `dst`, in cache-sized tiles: every pixel as a block copy moves it, or,
// with `asPixelCalls`, as GetPixel on `src` and SetPixelV on `dst` would (the
// unused byte cleared). Only for surfaces that hold screen-format bitmaps,
// the source's holding the block and the writable destination's its turned
// size, and distinct ones unless the turn keeps the sides (a mirror or the
// half turn, then done in place); otherwise it returns FALSE and draws
// nothing, and the caller moves the pixels its own way.
BOOL TurnBlt(HDC dst, HDC src, int32_t width, int32_t height, const Orientation& turn,
             bool asPixelCalls);
// Fills a rectangle of the surface with one colour (the picture box's background).
BOOL FillRectColor(HDC hdc, const RECT* rect, COLORREF color);

// --- palettes -------------------------------------------------------------
// 256 entries: 10 static colours, a 6x6x6 cube at 10 + 36r + 6g + b (levels
// 0, 51, ... 255), 20 greys, 10 static colours (layout in color_tables.h).
HPALETTE CreateHalftonePalette(HDC hdc);
uint32_t GetPaletteEntries(HPALETTE pal, uint32_t start, uint32_t count, PALETTEENTRY* out);

// --- icons ----------------------------------------------------------------
struct ICONINFO {
  BOOL fIcon;
  uint32_t xHotspot;
  uint32_t yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
};
// Builds an icon from copies of the two bitmaps (the caller keeps its own).
HICON CreateIconIndirect(const ICONINFO* info);
// Fills `info` with two new bitmaps that the caller must delete.
BOOL GetIconInfo(HICON icon, ICONINFO* info);
BOOL DestroyIcon(HICON icon);
// Draws the icon with its mask (transparent where the mask is set).
BOOL DrawIconEx(HDC hdc, int32_t x, int32_t y, HICON icon, int32_t cx, int32_t cy);

// --- metafiles ------------------------------------------------------------
// ENHMETAHEADER up to and including the millimetre size: 88 bytes.
struct ENHMETAHEADER {
  uint32_t iType;       // 1
  uint32_t nSize;       // 88
  RECT rclBounds;       // inclusive bounds of what is drawn, in device pixels
  RECT rclFrame;        // in .01 millimetres
  uint32_t dSignature;  // " EMF"
  uint32_t nVersion;
  uint32_t nBytes;
  uint32_t nRecords;
  uint16_t nHandles;
  uint16_t sReserved;
  uint32_t nDescription;
  uint32_t offDescription;
  uint32_t nPalEntries;
  int32_t szlDevice[2];
  int32_t szlMillimeters[2];
};
static_assert(sizeof(ENHMETAHEADER) == 88);

struct METAFILEPICT {
  int32_t mm;
  int32_t xExt;
  int32_t yExt;
  HMETAFILE hMF;
};

HDC CreateEnhMetaFileA(HDC ref, const char* fileName, const RECT* frame, const char* desc);
HENHMETAFILE CloseEnhMetaFile(HDC hdc);
uint32_t GetEnhMetaFileHeader(HENHMETAFILE emf, uint32_t size, ENHMETAHEADER* out);
BOOL PlayMetaFile(HDC hdc, HMETAFILE wmf);
BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE emf, const RECT* rect);
uint32_t GetMetaFileBitsEx(HMETAFILE wmf, uint32_t size, void* out);
HMETAFILE SetMetaFileBitsEx(uint32_t size, const uint8_t* bytes);
HENHMETAFILE SetEnhMetaFileBits(uint32_t size, const uint8_t* bytes);
HENHMETAFILE SetWinMetaFileBits(uint32_t size, const uint8_t* bytes, HDC ref,
                                const METAFILEPICT* mfp);
BOOL DeleteMetaFile(HMETAFILE wmf);
BOOL DeleteEnhMetaFile(HENHMETAFILE emf);

}  // namespace lienzo::gdi

#include "platform/gdi/pixel_cache.h"
