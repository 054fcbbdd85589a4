#pragma once
// Parsing and writing of the two metafile formats into and out of a DrawList.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/metafile/draw_list.h"

namespace lienzo::gdi::detail {

// A Windows metafile (the 18-byte header and its records, no placeable header).
// nullopt for a malformed file. `byteLength` receives the length the header
// declares (the bytes that belong to the metafile).
std::optional<DrawList> ParseWmf(const uint8_t* data, size_t size, size_t* byteLength);

struct ParsedEmf {
  DrawList list;
  ENHMETAHEADER header{};
  size_t byteLength = 0;
};
// An enhanced metafile; nullopt when malformed.
std::optional<ParsedEmf> ParseEmf(const uint8_t* data, size_t size);

// Writes an enhanced metafile for `list` (device units of the screen),
// `frame` in .01 mm when given, else derived from the bounds.
std::vector<uint8_t> WriteEmf(const DrawList& list, const RECT* frame);

}  // namespace lienzo::gdi::detail
