#include "platform/runtime/ui/system_colors.h"

#include <array>

#include "platform/core/error.h"

namespace lienzo::rt {

namespace {

using gdi::RGB;

// Classic values, fixed so that what a control shows does not depend on the
// desktop it runs under.
constexpr std::array<gdi::COLORREF, 25> kSystemColors = {
    RGB(192, 192, 192),  //  0 scroll bar
    RGB(0, 128, 128),    //  1 desktop
    RGB(0, 0, 128),      //  2 active caption
    RGB(128, 128, 128),  //  3 inactive caption
    RGB(192, 192, 192),  //  4 menu
    RGB(255, 255, 255),  //  5 window background
    RGB(0, 0, 0),        //  6 window frame
    RGB(0, 0, 0),        //  7 menu text
    RGB(0, 0, 0),        //  8 window text
    RGB(255, 255, 255),  //  9 caption text
    RGB(192, 192, 192),  // 10 active border
    RGB(192, 192, 192),  // 11 inactive border
    RGB(128, 128, 128),  // 12 application workspace
    RGB(0, 0, 128),      // 13 highlight
    RGB(255, 255, 255),  // 14 highlight text
    RGB(192, 192, 192),  // 15 button face
    RGB(128, 128, 128),  // 16 button shadow
    RGB(128, 128, 128),  // 17 grey text
    RGB(0, 0, 0),        // 18 button text
    RGB(192, 192, 192),  // 19 inactive caption text
    RGB(255, 255, 255),  // 20 button highlight
    RGB(0, 0, 0),        // 21 3-D dark shadow
    RGB(223, 223, 223),  // 22 3-D light
    RGB(0, 0, 0),        // 23 tooltip text
    RGB(255, 255, 225),  // 24 tooltip background
};

constexpr uint32_t kSystemFlag = 0x80000000u;

}  // namespace

bool IsValidOleColor(uint32_t oleColor) {
  if ((oleColor & 0xFF000000u) == 0) return true;
  if ((oleColor & 0xFFFFFF00u) == kSystemFlag) return (oleColor & 0xFFu) < kSystemColors.size();
  return false;
}

gdi::COLORREF TranslateColor(uint32_t oleColor) {
  if ((oleColor & 0xFF000000u) == 0) return oleColor;
  if ((oleColor & 0xFFFFFF00u) == kSystemFlag && (oleColor & 0xFFu) < kSystemColors.size()) {
    return kSystemColors[oleColor & 0xFFu];
  }
  Raise(err::kInvalidPropertyValue);
}

}  // namespace lienzo::rt
