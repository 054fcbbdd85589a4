#pragma once
// Test hooks of the drawing layer: live-object counts, fault injection and a
// log of calls, so failure paths and release orders are checked without mocks.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace lienzo::gdi::testing {

enum class ObjKind { Surface, Bitmap, Palette, Metafile, EnhMetafile, Icon };

// Live objects of one kind (stock objects and the screen's surface excluded;
// Surface counts metafile-recording surfaces too).
int32_t LiveObjects(ObjKind kind);
int32_t LiveObjectsTotal();
// Borrows of the screen's surface (GetDC) not yet given back (ReleaseDC).
int32_t ScreenBorrows();

// Calls given a non-zero handle that named nothing live (stale: deleted,
// reused, forged) or a live object of the wrong kind, since the last reset.
// Fixtures expect none; a test that passes bad handles on purpose checks the
// count and resets it.
struct BadLookups {
  int64_t stale = 0;
  int64_t wrongKind = 0;
  bool none() const { return stale == 0 && wrongKind == 0; }
};
BadLookups CountBadLookups();
void ResetBadLookups();

enum class Call {
  CreateCompatibleDC,
  CreateCompatibleBitmap,
  CreateBitmap,
  CreateDIBSection,
  SelectObject,
  DeleteObject,
  DeleteDC,
  BitBlt,
  StretchBlt,
  SetStretchBltMode,
  GetDC,
  ReleaseDC,
  GetObjectA,
  GetDIBits,
  CreateHalftonePalette,
  GetPaletteEntries,
  CreateEnhMetaFileA,
  CloseEnhMetaFile,
  PlayMetaFile,
  SetWinMetaFileBits,
  GetMetaFileBitsEx,
  GetIconInfo,
  DeleteMetaFile,
  DeleteEnhMetaFile,
  DestroyIcon,
};
const char* CallName(Call call);

// The `skip`+1-th next call of `call` fails (returns 0/FALSE) without effect.
void FailNext(Call call, int32_t skip = 0);
void ClearFailures();

// The calls made while logging is on (pixel reads and writes are not logged).
struct CallRecord {
  Call call;
  int32_t arg0;    // first handle argument (surface or object)
  int32_t arg1;    // second handle argument, or 0
  int32_t result;  // the returned value
};
void StartCallLog();
std::vector<CallRecord> StopCallLog();

}  // namespace lienzo::gdi::testing
