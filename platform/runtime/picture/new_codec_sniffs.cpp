// The sniffs of the formats whose decoders the page fetches as modules of
// their own: they are decided here, without the codecs, so the page's main
// module takes such a file by its content before it fetches anything.
#include <cstring>

#include "platform/runtime/picture/avif_decoder.h"
#include "platform/runtime/picture/heic_decoder.h"
#include "platform/runtime/picture/heif_container.h"
#include "platform/runtime/picture/jxl_decoder.h"

namespace lienzo::rt::picture {

bool SniffAvif(ByteSpan data) {
  return HasFileBrand(data, {"avif", "avis"});
}

bool SniffHeic(ByteSpan data) {
  return HasFileBrand(data, {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"}) &&
         !SniffAvif(data);
}

bool SniffJxl(ByteSpan data) {
  static constexpr uint8_t kContainer[12] = {0,   0,   0,    12,   'J',  'X',
                                             'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0x0A) return true;
  return data.size() >= sizeof kContainer &&
         std::memcmp(data.data(), kContainer, sizeof kContainer) == 0;
}

}  // namespace lienzo::rt::picture
