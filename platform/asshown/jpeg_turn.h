#pragma once
// A JPEG turned with TurboJPEG: losslessly, in the DCT domain, when the turn
// moves only whole MCUs; otherwise decoded, turned and encoded again at the
// source's own quality and subsampling, so that no edge pixel is lost.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/asshown/jpeg_markers.h"
#include "platform/gdi/orientation.h"

namespace lienzo::asshown {

struct TurnedJpeg {
  std::vector<uint8_t> bytes;
  // The lossless path was not possible and the picture was encoded again:
  bool reencoded = false;
  int32_t quality = 0;      // the quality it was encoded at (1..100)
  std::string subsampling;  // "4:2:0", "4:4:4", "gray", ...
};

// `jpeg` turned by `turn`, every APPn and COM segment of its head carried
// over in order (the orientation tag is left as it is). Raises rt::Error 481,
// naming the codec's reason, when the stream cannot be read or written, and 7
// when memory runs out.
TurnedJpeg TurnJpeg(ByteSpan jpeg, const JpegHead& head, const gdi::Orientation& turn);

// Whether TurnJpeg can turn a picture of this size and subsampling without
// encoding it again: every edge the turn moves to the top or left must end
// on a whole MCU.
bool TurnsLosslessly(const gdi::Orientation& turn, int32_t width, int32_t height, int32_t mcuWidth,
                     int32_t mcuHeight);

}  // namespace lienzo::asshown
