// Palettes: the halftone palette (layout in color_tables.h) and reading entries.
#include <algorithm>

#include "platform/gdi/call_hooks.h"
#include "platform/gdi/color_tables.h"
#include "platform/gdi/objects.h"

namespace lienzo::gdi {

using detail::InjectFailure;
using detail::Kind;
using detail::Logged;
using detail::Lookup;
using detail::Palette;
using detail::Table;
using testing::Call;

HPALETTE CreateHalftonePalette(HDC hdc) {
  if (InjectFailure(Call::CreateHalftonePalette)) {
    return Logged(Call::CreateHalftonePalette, hdc, 0, 0);
  }
  // Every surface here is a true-colour surface, so the one halftone
  // palette suits them all; a bad surface handle still fails.
  if (hdc != 0 && Table().KindOf(hdc) != Kind::Surface && Table().KindOf(hdc) != Kind::EnhMetaDC) {
    return Logged(Call::CreateHalftonePalette, hdc, 0, 0);
  }
  auto p = std::make_unique<Palette>();
  p->entries.reserve(256);
  for (uint32_t c : detail::HalftoneColors()) {
    p->entries.push_back(
        {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), 0});
  }
  return Logged(Call::CreateHalftonePalette, hdc, 0, Table().Add(std::move(p)));
}

uint32_t GetPaletteEntries(HPALETTE pal, uint32_t start, uint32_t count, PALETTEENTRY* out) {
  if (InjectFailure(Call::GetPaletteEntries)) return Logged(Call::GetPaletteEntries, pal, 0, 0u);
  const Palette* p = Lookup<Palette>(pal);
  if (p == nullptr) return Logged(Call::GetPaletteEntries, pal, 0, 0u);
  const auto size = static_cast<uint32_t>(p->entries.size());
  // Without a buffer the answer is the palette's size, as callers use it to size one.
  if (out == nullptr) return Logged(Call::GetPaletteEntries, pal, 0, size);
  if (start >= size) return Logged(Call::GetPaletteEntries, pal, 0, 0u);
  const uint32_t n = std::min(count, size - start);
  std::copy_n(p->entries.begin() + start, n, out);
  return Logged(Call::GetPaletteEntries, pal, 0, n);
}

}  // namespace lienzo::gdi
