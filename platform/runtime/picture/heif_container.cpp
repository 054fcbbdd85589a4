#include "platform/runtime/picture/heif_container.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/byte_reader.h"
#include "platform/runtime/picture/exif_orientation.h"
#include "platform/runtime/picture/picture_file.h"

namespace lienzo::rt::picture {

bool HasFileBrand(ByteSpan head, std::initializer_list<const char*> brands) {
  head = head.first(std::min(head.size(), kPictureHeadBytes));
  const ByteReader r(head, /*bigEndian=*/true);
  uint32_t size = 0;
  if (!r.U32(0, &size) || head.size() < 12 || std::memcmp(head.data() + 4, "ftyp", 4) != 0)
    return false;
  if (size < 16 || size % 4 != 0) return false;
  const size_t end = std::min<size_t>(size, head.size());
  auto listed = [&](size_t at) {
    for (const char* brand : brands)
      if (std::memcmp(head.data() + at, brand, 4) == 0) return true;
    return false;
  };
  if (listed(8)) return true;
  // Then the minor version, then the compatible brands.
  for (size_t at = 16; at + 4 <= end; at += 4)
    if (listed(at)) return true;
  return false;
}

int32_t ContainerOrientation(int32_t quarterTurns, bool mirror, bool mirrorTopBottom) {
  // Rows: no mirror, then the left and right exchanged, then top and bottom;
  // columns: 0, 90, 180 and 270 degrees anticlockwise. An anticlockwise
  // quarter turn is EXIF's 8, three of them its 6.
  static constexpr int32_t kTable[3][4] = {{1, 8, 3, 6}, {2, 7, 4, 5}, {4, 5, 2, 7}};
  const int32_t turns = ((quarterTurns % 4) + 4) % 4;
  const int32_t row = !mirror ? 0 : (mirrorTopBottom ? 2 : 1);
  return kTable[row][turns];
}

namespace {

// A box at `at` inside `r`: its type, where its body starts and where it ends.
struct Box {
  uint32_t type = 0;
  size_t body = 0;
  size_t end = 0;
};

constexpr uint32_t Tag(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
         uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}

bool ReadBox(const ByteReader& r, size_t at, size_t limit, Box* box) {
  uint32_t size32 = 0;
  if (!r.U32(at, &size32) || !r.U32(at + 4, &box->type)) return false;
  uint64_t size = size32;
  size_t header = 8;
  if (size32 == 1) {
    uint32_t hi = 0, lo = 0;
    if (!r.U32(at + 8, &hi) || !r.U32(at + 12, &lo)) return false;
    size = uint64_t{hi} << 32 | lo;
    header = 16;
  } else if (size32 == 0) {
    size = limit - at;  // to the end of its parent
  }
  if (size < header || size > limit - at) return false;
  box->body = at + header;
  box->end = at + static_cast<size_t>(size);
  return true;
}

// The first child of type `type` among the boxes from `begin` to `end`.
bool FindChild(const ByteReader& r, size_t begin, size_t end, uint32_t type, Box* found) {
  for (size_t at = begin; at < end;) {
    Box box;
    if (!ReadBox(r, at, end, &box)) return false;
    if (box.type == type) {
      *found = box;
      return true;
    }
    at = box.end;
  }
  return false;
}

// The item property container, meta/iprp/ipco.
bool FindProperties(const ByteReader& r, Box* ipco) {
  Box meta, iprp;
  if (!FindChild(r, 0, r.size(), Tag("meta"), &meta)) return false;
  // 'meta' is a full box: version and flags before its children.
  return FindChild(r, meta.body + 4, meta.end, Tag("iprp"), &iprp) &&
         FindChild(r, iprp.body, iprp.end, Tag("ipco"), ipco);
}

// Calls `visit` with each property box until it returns true; whether one did.
template <typename Visit>
bool AnyProperty(ByteSpan file, Visit&& visit) {
  const ByteReader r(file, /*bigEndian=*/true);
  Box ipco;
  if (!FindProperties(r, &ipco)) return false;
  for (size_t at = ipco.body; at < ipco.end;) {
    Box box;
    if (!ReadBox(r, at, ipco.end, &box)) return false;
    if (visit(r, box)) return true;
    at = box.end;
  }
  return false;
}

}  // namespace

bool HasContainerTurn(ByteSpan file) {
  return AnyProperty(file, [](const ByteReader&, const Box& box) {
    return box.type == Tag("irot") || box.type == Tag("imir");
  });
}

void CheckDeclaredSizes(ByteSpan file) {
  AnyProperty(file, [](const ByteReader& r, const Box& box) {
    // A full box: version and flags, then width and height.
    uint32_t w = 0, h = 0;
    if (box.type == Tag("ispe") && box.end - box.body >= 12 && r.U32(box.body + 4, &w) &&
        r.U32(box.body + 8, &h))
      CheckRasterSize(w, h);
    return false;
  });
}

int32_t ExifItemOrientation(ByteSpan payload) {
  // The TIFF header starts within the first few bytes whichever way the
  // writer framed it; the parser wants it after "Exif\0\0".
  constexpr size_t kLookAhead = 16;
  for (size_t at = 0; at + 4 <= payload.size() && at <= kLookAhead; ++at) {
    const uint8_t* p = payload.data() + at;
    const bool little = p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0;
    const bool big = p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42;
    if (!little && !big) continue;
    std::vector<uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), p, payload.data() + payload.size());
    return ParseExifOrientation(app1);
  }
  return 1;
}

}  // namespace lienzo::rt::picture
