#pragma once
// Parsing and writing of the two metafile formats into and out of a DrawList.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/metafile/draw_list.h"

namespace lienzo::gdi::detail {

// Bounds that keep a hostile file's cost in proportion to a real picture's.
// A metafile is a picture here, not a drawing archive: 2^21 records (about
// two million, some 12 MiB of the smallest records) is far beyond what any
// writer of pictures produces, and past it a file is invalid. Parsing is
// linear in the records, so the bound caps time and the memory of the parsed
// list (a few dozen bytes per drawn record).
inline constexpr size_t kMaxMetafileRecords = size_t{1} << 21;
// A Windows metafile's object table: SELECTOBJECT and DELETEOBJECT name a
// slot by a 16-bit index, so no slot past 65535 can ever be used. A file
// whose objects need more live slots than that is invalid.
inline constexpr size_t kMaxWmfObjects = 65536;

// A Windows metafile (the 18-byte header and its records, no placeable header).
// nullopt for a malformed file. `byteLength` receives the length the header
// declares (the bytes that belong to the metafile).
std::optional<DrawList> ParseWmf(const uint8_t* data, size_t size, size_t* byteLength);

struct ParsedEmf {
  DrawList list;
  ENHMETAHEADER header{};
  size_t byteLength = 0;
};
// An enhanced metafile; nullopt when malformed or past `maxRecords` records.
// The bound is kMaxMetafileRecords for bytes from outside; the metafiles this
// layer writes itself from a list already bounded may hold more records (a
// filled rectangle is five), and are read without it.
std::optional<ParsedEmf> ParseEmf(const uint8_t* data, size_t size,
                                  size_t maxRecords = kMaxMetafileRecords);

// Writes an enhanced metafile for `list` (device units of the screen),
// `frame` in .01 mm when given, else derived from the bounds.
std::vector<uint8_t> WriteEmf(const DrawList& list, const RECT* frame);

}  // namespace lienzo::gdi::detail
