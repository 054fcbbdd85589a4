#pragma once
// Metafile calls beyond the classic set, for picture objects that draw a
// metafile into a given rectangle.
#include "platform/gdi/gdi.h"

namespace lienzo::gdi {

// The frame a Windows metafile draws in, in its logical units: its window
// (origin and extent) when it sets one, else the bounds of what it draws.
// FALSE for a bad handle or a metafile that draws nothing and sets no window.
BOOL GetMetaFileFrame(HMETAFILE wmf, RECT* out);
// The inclusive device bounds of what a Windows metafile draws, as its
// enhanced form's bounds rectangle (SetWinMetaFileBits) would hold them, read
// from the metafile as parsed, without converting it. FALSE for a bad handle
// or a metafile that draws nothing.
BOOL GetMetaFileDrawnBounds(HMETAFILE wmf, RECT* out);
// Plays a Windows metafile scaled so that its frame fills `rect`.
BOOL PlayMetaFileInRect(HDC hdc, HMETAFILE wmf, const RECT* rect);

}  // namespace lienzo::gdi
