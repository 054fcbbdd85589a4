#pragma once
// Colour values as properties take them: a plain COLORREF (0x00BBGGRR), or a
// system colour 0x800000nn resolved from a fixed table, so pictures look the
// same on every machine:
//   0x80000005 window background  -> white      0xFFFFFF
//   0x80000008 window text        -> black      0x000000
//   0x8000000F button face        -> light grey 0xC0C0C0 (the control's background)
//   0x80000012 button text        -> black      0x000000
// (the other classic indices 0..24 have classic values; see the .cpp).
#include <cstdint>

#include "platform/gdi/gdi.h"

namespace lienzo::rt {

inline constexpr uint32_t kSysColorWindowBackground = 0x80000005;
inline constexpr uint32_t kSysColorWindowText = 0x80000008;
inline constexpr uint32_t kSysColorButtonFace = 0x8000000F;
inline constexpr uint32_t kSysColorButtonText = 0x80000012;

// True for a value TranslateColor accepts.
bool IsValidOleColor(uint32_t oleColor);
// The COLORREF a colour value stands for; an unknown system colour or any
// other high byte raises error 380 "Invalid property value".
gdi::COLORREF TranslateColor(uint32_t oleColor);

}  // namespace lienzo::rt
