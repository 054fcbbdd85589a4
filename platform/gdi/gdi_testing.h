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

// Every call a test can make fail or find in the call log, listed once: the
// enumeration, the names and the count of the fault table all come from here.
#define LIENZO_GDI_CALLS(X) \
  X(CreateCompatibleDC)     \
  X(CreateCompatibleBitmap) \
  X(CreateBitmap)           \
  X(CreateDIBSection)       \
  X(SelectObject)           \
  X(DeleteObject)           \
  X(DeleteDC)               \
  X(BitBlt)                 \
  X(StretchBlt)             \
  X(TurnBlt)                \
  X(SetStretchBltMode)      \
  X(GetDC)                  \
  X(ReleaseDC)              \
  X(GetObjectA)             \
  X(GetDIBits)              \
  X(CreateHalftonePalette)  \
  X(GetPaletteEntries)      \
  X(CreateEnhMetaFileA)     \
  X(CloseEnhMetaFile)       \
  X(PlayMetaFile)           \
  X(SetWinMetaFileBits)     \
  X(GetMetaFileBitsEx)      \
  X(GetIconInfo)            \
  X(DeleteMetaFile)         \
  X(DeleteEnhMetaFile)      \
  X(DestroyIcon)

enum class Call {
#define LIENZO_GDI_CALL_ENUMERATOR(name) name,
  LIENZO_GDI_CALLS(LIENZO_GDI_CALL_ENUMERATOR)
#undef LIENZO_GDI_CALL_ENUMERATOR
};
#define LIENZO_GDI_CALL_ONE(name) +1
inline constexpr int kCallCount = 0 LIENZO_GDI_CALLS(LIENZO_GDI_CALL_ONE);
#undef LIENZO_GDI_CALL_ONE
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

// Turns across the diagonal between memory blocks of 4-byte pixels move
// squares of 8 x 8 pixels where the processor has 256-bit vectors, else of
// 4 x 4, and mirrors move rows as many pixels at a time. A test narrows them
// to hold every width against the others: at most `side` (8, 4, or 1 for
// pixel by pixel); 0 lifts the limit.
void LimitTurnBlock(int32_t side);
// The side the turns use now, the limit applied.
int32_t TurnBlockSide();
// Every side this processor's turns can use, widest first, each once (8
// where it has the vectors, 4, 1); the limit is lifted afterwards.
std::vector<int32_t> TurnBlockSides();
// Such a turn whose result is larger than `bytes` is written past the caches
// (streaming stores) instead of the layer's own tens of megabytes, so that
// small pictures take that path; 0 restores the layer's size.
void StreamTurnsLargerThan(int64_t bytes);

}  // namespace lienzo::gdi::testing
