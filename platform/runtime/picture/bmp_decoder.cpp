#include "platform/runtime/picture/bmp_decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/byte_reader.h"
#include "platform/runtime/picture/dib_decoder.h"

namespace lienzo::rt::picture {

namespace {
constexpr size_t kFileHeaderBytes = 14;
// Every byte a bitmap header may read: the largest header (V5), the masks
// after an info header and a colour table of 256 entries.
constexpr size_t kHeadersMaxBytes = kFileHeaderBytes + 124 + 16 + 256 * 4;
}  // namespace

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

DecodeResult DecodeBmp(CodecInput& input, RasterSink& sink) {
  // The file header, then everything up to the bits (or to where no header
  // can reach, if that is further): the header is parsed on the very bytes
  // the whole file would show it.
  std::vector<uint8_t> head(kFileHeaderBytes);
  head.resize(input.Read(head.data(), head.size()));
  input.RaiseReadFailure();
  uint32_t offBits = 0;
  if (head.size() < kFileHeaderBytes || !ByteReader(head).U32(10, &offBits)) return Invalid();
  if (offBits < kFileHeaderBytes) return Invalid();
  if (offBits > input.size()) return Incomplete();
  const auto prefix = static_cast<size_t>(
      std::min<uint64_t>(input.size(), std::max<uint64_t>(offBits, kHeadersMaxBytes)));
  head.resize(prefix);
  head.resize(kFileHeaderBytes +
              input.Read(head.data() + kFileHeaderBytes, prefix - kFileHeaderBytes));
  input.RaiseReadFailure();
  const ByteSpan known(head);
  if (!SniffBmp(known)) return Invalid();
  if (offBits > known.size()) return Incomplete();  // the file shrank since it was opened
  const size_t bitsInDib = offBits - kFileHeaderBytes;
  const std::optional<DibInfo> info = ParseDibHeader(known.subspan(kFileHeaderBytes), bitsInDib);
  if (!info || info->headerEnd > bitsInDib) return Invalid();

  if (DibRowsStream(*info)) {
    if (!DibBitsComplete(*info, input.size() - offBits)) return Incomplete();
    if (RowSink* stream = sink.StreamRows(info->width, info->height, DibRowOrder(*info), false)) {
      // The bits read with the headers come first.
      size_t from = offBits;
      const auto rowBytes = static_cast<size_t>(DibRowBytes(info->width, info->bitCount));
      const DecodeResult result = StreamDibRows(
          *info,
          [&](uint8_t* row) {
            const size_t early = std::min(rowBytes, head.size() - from);
            std::memcpy(row, head.data() + from, early);
            from += early;
            return early == rowBytes ||
                   input.Read(row + early, rowBytes - early) == rowBytes - early;
          },
          *stream);
      input.RaiseReadFailure();
      return result;
    }
  }
  // Needed whole: the rest of the input after what the headers took.
  const size_t have = head.size();
  head.resize(static_cast<size_t>(std::max<uint64_t>(input.size(), have)));
  head.resize(have + input.Read(head.data() + have, head.size() - have));
  input.RaiseReadFailure();
  return DecodeBmp(ByteSpan(head), sink);
}

}  // namespace lienzo::rt::picture
