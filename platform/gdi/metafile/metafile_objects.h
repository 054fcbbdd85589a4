#pragma once
// Handle-table payloads for metafiles, enhanced metafiles, recording surfaces
// and icons, and the player that draws a DrawList.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/gdi/handle_table.h"
#include "platform/gdi/metafile/draw_list.h"

namespace lienzo::gdi::detail {

struct WinMetafile : GdiObject {
  static constexpr Kind kKind = Kind::Metafile;
  std::vector<uint8_t> bytes;
  DrawList list;
};

struct EnhMetafile : GdiObject {
  static constexpr Kind kKind = Kind::EnhMetafile;
  std::vector<uint8_t> bytes;
  DrawList list;
  ENHMETAHEADER header{};
};

// A surface that records: metafiles played into it append their drawing.
struct EnhMetaRecorder : GdiObject {
  static constexpr Kind kKind = Kind::EnhMetaDC;
  DrawList list;
  std::optional<RECT> frame;
};

struct IconObject : GdiObject {
  static constexpr Kind kKind = Kind::Icon;
  int32_t width = 0;
  int32_t height = 0;
  bool isIcon = true;
  uint32_t hotX = 0, hotY = 0;
  std::vector<COLORREF> color;  // top row first
  std::vector<uint8_t> mask;    // 1: transparent (the screen shows through)
};

// Maps a source rectangle of logical units onto a destination rectangle;
// the identity when `scaled` is false.
struct Mapping {
  bool scaled = false;
  int64_t srcX = 0, srcY = 0, srcW = 1, srcH = 1;
  int64_t dstX = 0, dstY = 0, dstW = 1, dstH = 1;
  int32_t x(int64_t v) const;
  int32_t y(int64_t v) const;
};

// Draws (or, on a recording surface, records) the list. FALSE for a bad surface.
BOOL PlayDrawList(HDC hdc, const DrawList& list, const Mapping& map);

}  // namespace lienzo::gdi::detail
