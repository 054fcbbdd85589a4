#pragma once
// The colour the loader composes a picture's transparent pixels over, so that
// they look as they will be shown: the background of the picture box that
// shows them, which takes the system window colour (white). The loader owns
// the value; the picture box's default colour is held against it in its tests.
#include "platform/gdi/gdi.h"

namespace lienzo::rt {

inline constexpr gdi::COLORREF kPictureBackground = 0xFFFFFF;

}  // namespace lienzo::rt
