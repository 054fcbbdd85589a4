#include "platform/runtime/picture/bmp_decoder.h"

#include "platform/runtime/core/byte_reader.h"
#include "platform/runtime/picture/dib_decoder.h"

namespace lienzo::rt::picture {

namespace {
constexpr size_t kFileHeaderBytes = 14;
}

bool SniffBmp(ByteSpan data) {
  return data.size() >= kFileHeaderBytes + 4 && data[0] == 'B' && data[1] == 'M';
}

DecodeResult DecodeBmp(ByteSpan data, RasterSink& sink) {
  const ByteReader r(data);
  uint32_t offBits = 0;
  if (!SniffBmp(data) || !r.U32(10, &offBits)) return Invalid();
  const ByteSpan dib = data.subspan(kFileHeaderBytes);
  if (offBits < kFileHeaderBytes) return Invalid();
  if (offBits > data.size()) return Incomplete();  // the bits were cut off
  const size_t bitsInDib = offBits - kFileHeaderBytes;
  const std::optional<DibInfo> info = ParseDibHeader(dib, bitsInDib);
  // The bits may not overlap the header or its masks (the colour table was cut at them).
  if (!info || info->headerEnd > bitsInDib) return Invalid();
  return DecodeDibBits(*info, dib.subspan(bitsInDib), sink);
}

}  // namespace lienzo::rt::picture
