// Windows and enhanced metafiles: made from bytes, recorded in memory,
// replayed, measured and converted.
#include <algorithm>
#include <cstring>

#include "platform/gdi/call_hooks.h"
#include "platform/gdi/metafile/metafile_ext.h"
#include "platform/gdi/metafile/metafile_formats.h"
#include "platform/gdi/metafile/metafile_objects.h"

namespace lienzo::gdi {
using detail::EnhMetafile;
using detail::EnhMetaRecorder;
using detail::Logged;
using detail::Lookup;
using detail::Table;
using detail::WinMetafile;
using testing::Call;

namespace {

// Metafiles larger than this are refused: they are pictures, not archives.
constexpr size_t kMaxMetafileBytes = size_t{256} << 20;

// Bytes from outside are read under the record bound; those this layer wrote
// from a list it already holds (`written`) are not.
HENHMETAFILE MakeEnh(std::vector<uint8_t> bytes, bool written) {
  auto parsed = detail::ParseEmf(bytes.data(), bytes.size(),
                                 written ? SIZE_MAX : detail::kMaxMetafileRecords);
  if (!parsed) return 0;
  auto obj = std::make_unique<EnhMetafile>();
  // Drops input past the length the header declares, so the stored bytes are exactly the metafile.
  bytes.resize(parsed->byteLength);
  obj->bytes = std::move(bytes);
  obj->list = std::move(parsed->list);
  obj->header = parsed->header;
  return Table().Add(std::move(obj));
}

// The source bounds are inclusive and the target rectangle excludes its right and bottom edges, so
// only the source size gets the + 1. Bounds 0 to 99 onto 0 to 200 give widths 100 and 200, and
// coordinate 50 lands on 100.
detail::Mapping BoundsToRect(const RECT& b, const RECT& r) {
  detail::Mapping m;
  m.scaled = true;
  m.srcX = b.left, m.srcY = b.top;
  m.srcW = int64_t{b.right} - b.left + 1, m.srcH = int64_t{b.bottom} - b.top + 1;
  m.dstX = r.left, m.dstY = r.top;
  m.dstW = int64_t{r.right} - r.left, m.dstH = int64_t{r.bottom} - r.top;
  return m;
}

}  // namespace

// Parses the caller's memory first and copies it only when valid, and then just the `length` bytes
// that ParseWmf reports.
HMETAFILE SetMetaFileBitsEx(uint32_t size, const uint8_t* bytes) {
  if (!bytes || size > kMaxMetafileBytes) return 0;
  size_t length = 0;
  auto list = detail::ParseWmf(bytes, size, &length);
  if (!list) return 0;
  auto obj = std::make_unique<WinMetafile>();
  obj->bytes.assign(bytes, bytes + length);
  obj->list = std::move(*list);
  return Table().Add(std::move(obj));
}

HENHMETAFILE SetEnhMetaFileBits(uint32_t size, const uint8_t* bytes) {
  if (!bytes || size > kMaxMetafileBytes) return 0;
  return MakeEnh(std::vector<uint8_t>(bytes, bytes + size), false);
}

// A size of 0 with a null buffer asks for the total length. A buffer that is too small gets the
// leading bytes and their count; a null buffer with a size, or a buffer with size 0, yields 0.
uint32_t GetMetaFileBitsEx(HMETAFILE wmf, uint32_t size, void* out) {
  if (detail::InjectFailure(Call::GetMetaFileBitsEx))
    return Logged(Call::GetMetaFileBitsEx, wmf, 0, 0u);
  const WinMetafile* m = Lookup<WinMetafile>(wmf);
  uint32_t result = 0;
  if (m) {
    const auto total = static_cast<uint32_t>(m->bytes.size());
    if (size == 0 && out == nullptr) {
      result = total;
    } else if (out && size > 0) {
      result = std::min(size, total);
      std::memcpy(out, m->bytes.data(), result);
    }
  }
  return Logged(Call::GetMetaFileBitsEx, wmf, 0, result);
}

// Converts through the DrawList: the Windows metafile is parsed, written as enhanced bytes, and
// those are parsed again by MakeEnh to fill the new object. The surface and picture arguments have
// no effect, and the frame is derived from the drawn bounds.
HENHMETAFILE SetWinMetaFileBits(uint32_t size, const uint8_t* bytes, HDC /*ref*/,
                                const METAFILEPICT* /*mfp*/) {
  if (detail::InjectFailure(Call::SetWinMetaFileBits))
    return Logged(Call::SetWinMetaFileBits, 0, 0, 0);
  HENHMETAFILE result = 0;
  if (bytes && size <= kMaxMetafileBytes) {
    if (auto list = detail::ParseWmf(bytes, size, nullptr))
      result = MakeEnh(detail::WriteEmf(*list, nullptr), true);
  }
  return Logged(Call::SetWinMetaFileBits, 0, 0, result);
}

// The handle returned names a recorder, not a drawable surface: PlayDrawList appends to its list
// until CloseEnhMetaFile turns that into a metafile. A non-empty file name is refused.
HDC CreateEnhMetaFileA(HDC ref, const char* fileName, const RECT* frame, const char* /*desc*/) {
  if (detail::InjectFailure(Call::CreateEnhMetaFileA))
    return Logged(Call::CreateEnhMetaFileA, ref, 0, 0);
  HDC result = 0;
  // Recording goes to memory only; a reference surface, when given, must be live.
  const bool refOk = ref == 0 || Table().KindOf(ref) == detail::Kind::Surface;
  if ((fileName == nullptr || *fileName == '\0') && refOk) {
    auto rec = std::make_unique<EnhMetaRecorder>();
    // Left unset without a frame, which makes WriteEmf derive one from the bounds on closing.
    if (frame) rec->frame = *frame;
    result = Table().Add(std::move(rec));
  }
  return Logged(Call::CreateEnhMetaFileA, ref, 0, result);
}

HENHMETAFILE CloseEnhMetaFile(HDC hdc) {
  if (detail::InjectFailure(Call::CloseEnhMetaFile))
    return Logged(Call::CloseEnhMetaFile, hdc, 0, 0);
  HENHMETAFILE result = 0;
  if (auto* rec = Lookup<EnhMetaRecorder>(hdc)) {
    // The bytes are written while the recorder is still in the table, as `rec` must not be used
    // after Remove. From then on the recording handle is spent, even if MakeEnh returns 0.
    auto bytes = detail::WriteEmf(rec->list, rec->frame ? &*rec->frame : nullptr);
    Table().Remove(hdc, detail::Kind::EnhMetaDC);
    result = MakeEnh(std::move(bytes), true);
  }
  return Logged(Call::CloseEnhMetaFile, hdc, 0, result);
}

uint32_t GetEnhMetaFileHeader(HENHMETAFILE emf, uint32_t size, ENHMETAHEADER* out) {
  const EnhMetafile* m = Lookup<EnhMetafile>(emf);
  if (!m) return 0;
  // Without a buffer the answer is the header size the file declares, which can exceed the
  // ENHMETAHEADER part copied below.
  if (!out) return m->header.nSize;
  const uint32_t n = std::min<uint32_t>(size, sizeof(ENHMETAHEADER));
  std::memcpy(out, &m->header, n);
  return n;
}

// Plays with the identity mapping, so coordinates relative to the window origin are used as device
// units and the window extent does not scale them.
BOOL PlayMetaFile(HDC hdc, HMETAFILE wmf) {
  if (detail::InjectFailure(Call::PlayMetaFile)) return Logged(Call::PlayMetaFile, hdc, wmf, 0);
  const WinMetafile* m = Lookup<WinMetafile>(wmf);
  const BOOL ok = m ? detail::PlayDrawList(hdc, m->list, detail::Mapping{}) : 0;
  return Logged(Call::PlayMetaFile, hdc, wmf, ok);
}

BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE emf, const RECT* rect) {
  const EnhMetafile* m = Lookup<EnhMetafile>(emf);
  if (!m || !rect) return 0;
  const RECT& b = m->header.rclBounds;
  // Empty bounds mean there is nothing to draw, so any handle known to the table counts as
  // success. Returning here also keeps a source size of zero or less out of the mapping.
  if (b.right < b.left || b.bottom < b.top) return Table().KindOf(hdc) != detail::Kind::None;
  return detail::PlayDrawList(hdc, m->list, BoundsToRect(b, *rect));
}

BOOL GetMetaFileFrame(HMETAFILE wmf, RECT* out) {
  const WinMetafile* m = Lookup<WinMetafile>(wmf);
  if (!m || !out) return 0;
  // Extents may be negative, hence the absolute values: -200 by 100 gives the frame 0, 0, 199, 99.
  // A zero extent would leave no area to scale from, so the drawn bounds serve instead.
  if (m->list.hasWindowExt && m->list.winExtX != 0 && m->list.winExtY != 0) {
    // Drawing was stored relative to the window origin.
    *out = RECT{0, 0, std::abs(m->list.winExtX) - 1, std::abs(m->list.winExtY) - 1};
    return 1;
  }
  auto b = detail::BoundsOf(m->list);
  if (!b) return 0;
  *out = *b;
  return 1;
}

// Unlike GetMetaFileFrame, this ignores the window, so a metafile that sets one but draws nothing
// fails here.
BOOL GetMetaFileDrawnBounds(HMETAFILE wmf, RECT* out) {
  const WinMetafile* m = Lookup<WinMetafile>(wmf);
  if (!m || !out) return 0;
  auto b = detail::BoundsOf(m->list);
  if (!b) return 0;
  *out = *b;
  return 1;
}

BOOL PlayMetaFileInRect(HDC hdc, HMETAFILE wmf, const RECT* rect) {
  RECT frame;
  if (!rect || !GetMetaFileFrame(wmf, &frame)) return 0;
  // The frame call above has already looked up this handle successfully, so the result can be
  // dereferenced.
  return detail::PlayDrawList(hdc, Lookup<WinMetafile>(wmf)->list, BoundsToRect(frame, *rect));
}

BOOL DeleteMetaFile(HMETAFILE wmf) {
  if (detail::InjectFailure(Call::DeleteMetaFile)) return Logged(Call::DeleteMetaFile, wmf, 0, 0);
  // Remove is given the expected kind, so a handle of another kind is not deleted through this
  // call.
  const BOOL ok = Table().Remove(wmf, detail::Kind::Metafile) != nullptr;
  return Logged(Call::DeleteMetaFile, wmf, 0, ok);
}

BOOL DeleteEnhMetaFile(HENHMETAFILE emf) {
  if (detail::InjectFailure(Call::DeleteEnhMetaFile))
    return Logged(Call::DeleteEnhMetaFile, emf, 0, 0);
  const BOOL ok = Table().Remove(emf, detail::Kind::EnhMetafile) != nullptr;
  return Logged(Call::DeleteEnhMetaFile, emf, 0, ok);
}

}  // namespace lienzo::gdi
