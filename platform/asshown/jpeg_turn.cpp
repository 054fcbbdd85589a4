#include "platform/asshown/jpeg_turn.h"

#include <turbojpeg.h>

#include <cstring>
#include <limits>
#include <new>

#include "platform/core/error.h"
#include "platform/gdi/turn_pixels.h"
#include "platform/runtime/picture/raster.h"

namespace lienzo::asshown {

namespace {

// One TurboJPEG instance (compressor, decompressor or transformer).
class TjHandle {
 public:
  explicit TjHandle(tjhandle h) : h_(h) {
    if (h_ == nullptr) rt::Raise(rt::err::kOutOfMemory);
  }
  TjHandle(const TjHandle&) = delete;
  TjHandle& operator=(const TjHandle&) = delete;
  ~TjHandle() { tjDestroy(h_); }
  tjhandle get() const { return h_; }
  std::string LastError() const { return tjGetErrorStr2(h_); }

 private:
  tjhandle h_;
};

// A buffer TurboJPEG allocated for its output.
class TjBuffer {
 public:
  TjBuffer() = default;
  TjBuffer(const TjBuffer&) = delete;
  TjBuffer& operator=(const TjBuffer&) = delete;
  ~TjBuffer() { tjFree(data_); }
  unsigned char** out() { return &data_; }
  unsigned long* size() { return &size_; }
  ByteSpan span() const { return ByteSpan(data_, size_); }

 private:
  unsigned char* data_ = nullptr;
  unsigned long size_ = 0;
};

// A warning (a stream cut short, whose missing blocks the codec fills in)
// stops the work: a damaged picture is never sent as if it were whole.
constexpr int kReadFlags = TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING;

[[noreturn]] void RaiseCodec(const char* what, const TjHandle& h) {
  rt::Raise(rt::err::kInvalidPicture,
            std::string("The JPEG could not be ") + what + ": " + h.LastError());
}

int ToOperation(const gdi::Orientation& t) {
  if (t == gdi::kMirrorLeftRight) return TJXOP_HFLIP;
  if (t == gdi::kMirrorTopBottom) return TJXOP_VFLIP;
  if (t == gdi::kHalfTurn) return TJXOP_ROT180;
  if (t == gdi::kQuarterClockwise) return TJXOP_ROT90;
  if (t == gdi::kQuarterCounterClockwise) return TJXOP_ROT270;
  if (t == gdi::kTranspose) return TJXOP_TRANSPOSE;
  if (t == gdi::kTransverse) return TJXOP_TRANSVERSE;
  return TJXOP_NONE;
}

const char* SubsamplingName(int subsamp) {
  switch (subsamp) {
    case TJSAMP_444:
      return "4:4:4";
    case TJSAMP_422:
      return "4:2:2";
    case TJSAMP_420:
      return "4:2:0";
    case TJSAMP_GRAY:
      return "gray";
    case TJSAMP_440:
      return "4:4:0";
    case TJSAMP_411:
      return "4:1:1";
    default:
      return "?";
  }
}

// The source's subsampling as it stands after the turn: a quarter turn trades
// the horizontal and vertical factors. 4:1:1 turned (one chroma sample per
// four rows) has no encoder setting; 4:2:0 keeps as many chroma samples.
int TurnedSubsampling(int subsamp, const gdi::Orientation& turn) {
  if (!turn.SwapsSides()) return subsamp;
  switch (subsamp) {
    case TJSAMP_422:
      return TJSAMP_440;
    case TJSAMP_440:
      return TJSAMP_422;
    case TJSAMP_411:
      return TJSAMP_420;
    default:
      return subsamp;
  }
}

struct Header {
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
};

Header ReadHeader(const TjHandle& h, ByteSpan jpeg) {
  Header hd;
  if (tjDecompressHeader3(h.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), &hd.width,
                          &hd.height, &hd.subsamp, &hd.colorspace) != 0)
    RaiseCodec("read", h);
  return hd;
}

// SOI, the source's metadata segments in their order, then the encoder's
// stream from its first segment that is not JFIF's (the encoder writes its own
// JFIF header, and the source's, if it had one, is already there).
std::vector<uint8_t> Splice(ByteSpan source, const JpegHead& sourceHead, ByteSpan encoded) {
  JpegHead encodedHead;
  if (!ReadJpegHead(encoded, &encodedHead)) {
    rt::Raise(rt::err::kInvalidPicture, "The JPEG encoder wrote a stream it cannot read back");
  }
  bool encoderHasAdobe = false;
  for (const Segment& s : encodedHead.segments) encoderHasAdobe |= IsAdobe(encoded, s);

  std::vector<uint8_t> out;
  out.reserve(encoded.size() + source.size() / 8);
  out.push_back(0xFF);
  out.push_back(0xD8);
  for (const Segment& s : sourceHead.segments) {
    if (!IsMetadata(s.marker)) continue;
    // The encoder's Adobe segment states the colour transform it used.
    if (encoderHasAdobe && IsAdobe(source, s)) continue;
    out.insert(out.end(), source.begin() + static_cast<ptrdiff_t>(s.offset),
               source.begin() + static_cast<ptrdiff_t>(s.offset + s.size));
  }
  for (const Segment& s : encodedHead.segments) {
    if (IsJfif(encoded, s)) continue;
    out.insert(out.end(), encoded.begin() + static_cast<ptrdiff_t>(s.offset),
               encoded.begin() + static_cast<ptrdiff_t>(s.offset + s.size));
  }
  // The entropy-coded data and everything after the last header segment.
  const Segment& sos = encodedHead.segments.back();
  out.insert(out.end(), encoded.begin() + static_cast<ptrdiff_t>(sos.offset + sos.size),
             encoded.end());
  return out;
}

TurnedJpeg Reencode(ByteSpan jpeg, const JpegHead& head, const gdi::Orientation& turn,
                    const Header& hd) {
  int pixelFormat = TJPF_RGB;
  size_t pixelBytes = 3;
  if (hd.colorspace == TJCS_GRAY) {
    pixelFormat = TJPF_GRAY;
    pixelBytes = 1;
  } else if (hd.colorspace == TJCS_CMYK || hd.colorspace == TJCS_YCCK) {
    pixelFormat = TJPF_CMYK;
    pixelBytes = 4;
  }
  const size_t w = static_cast<size_t>(hd.width);
  const size_t h = static_cast<size_t>(hd.height);
  // The picture loader's bound: what it could show, this can turn.
  if (static_cast<int64_t>(w * h) > rt::picture::MaxPixels()) rt::Raise(rt::err::kOutOfMemory);
  std::vector<uint8_t> decoded, turned;
  try {
    decoded.resize(w * h * pixelBytes);
    turned.resize(w * h * pixelBytes);
  } catch (const std::bad_alloc&) {
    rt::Raise(rt::err::kOutOfMemory);
  }

  {
    const TjHandle decoder(tjInitDecompress());
    if (tjDecompress2(decoder.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()),
                      decoded.data(), hd.width, 0, hd.height, pixelFormat, kReadFlags) != 0)
      RaiseCodec("decoded", decoder);
  }
  const int tw = turn.SwapsSides() ? hd.height : hd.width;
  const int th = turn.SwapsSides() ? hd.width : hd.height;
  gdi::TurnPixels(
      gdi::PixelBlock{decoded.data(), static_cast<ptrdiff_t>(w * pixelBytes), hd.width, hd.height},
      static_cast<int32_t>(pixelBytes), turn, turned.data(),
      static_cast<ptrdiff_t>(tw) * pixelBytes);
  decoded = {};

  TurnedJpeg result;
  result.reencoded = true;
  const int32_t estimated = EstimateQuality(jpeg, head);
  result.quality = estimated > 0 ? estimated : 95;
  const int subsamp = TurnedSubsampling(hd.subsamp, turn);
  result.subsampling = SubsamplingName(subsamp);

  const TjHandle encoder(tjInitCompress());
  TjBuffer encoded;
  const int flags = TJFLAG_ACCURATEDCT | (head.progressive ? TJFLAG_PROGRESSIVE : 0);
  if (tjCompress2(encoder.get(), turned.data(), tw, 0, th, pixelFormat, encoded.out(),
                  encoded.size(), subsamp, result.quality, flags) != 0)
    RaiseCodec("encoded", encoder);
  result.bytes = Splice(jpeg, head, encoded.span());
  return result;
}

}  // namespace

bool TurnsLosslessly(const gdi::Orientation& turn, int32_t width, int32_t height, int32_t mcuWidth,
                     int32_t mcuHeight) {
  // The source's x axis runs backwards in the result when its column of the
  // matrix holds -1; its partial right-hand MCUs would then have to move to
  // the result's top or left. The same for y and the bottom row of MCUs.
  const bool xReversed = turn.xx < 0 || turn.yx < 0;
  const bool yReversed = turn.xy < 0 || turn.yy < 0;
  return (!xReversed || width % mcuWidth == 0) && (!yReversed || height % mcuHeight == 0);
}

TurnedJpeg TurnJpeg(ByteSpan jpeg, const JpegHead& head, const gdi::Orientation& turn) {
  if (jpeg.size() > std::numeric_limits<unsigned long>::max() / 2) rt::Raise(rt::err::kOutOfMemory);
  const TjHandle transformer(tjInitTransform());
  const Header hd = ReadHeader(transformer, jpeg);
  // The loader's bound again: a file it refused to show may still be named
  // by `file`, and a forged header must not make the codec allocate for it.
  if (int64_t{hd.width} * hd.height > rt::picture::MaxPixels()) {
    rt::Raise(rt::err::kOutOfMemory,
              rt::DescribeError(rt::err::kOutOfMemory) + ": the JPEG is too large to be turned");
  }
  if (hd.subsamp < 0 || hd.subsamp >= TJ_NUMSAMP) {
    rt::Raise(rt::err::kInvalidPicture, "The JPEG's chroma subsampling cannot be turned");
  }
  if (!TurnsLosslessly(turn, hd.width, hd.height, tjMCUWidth[hd.subsamp], tjMCUHeight[hd.subsamp]))
    return Reencode(jpeg, head, turn, hd);

  tjtransform xf;
  std::memset(&xf, 0, sizeof xf);
  xf.op = ToOperation(turn);
  // PERFECT makes the codec refuse rather than trim, should it ever disagree
  // with the test above about which edges are whole.
  xf.options = TJXOPT_PERFECT | (head.progressive ? TJXOPT_PROGRESSIVE : 0);
  TjBuffer out;
  if (tjTransform(transformer.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), 1,
                  out.out(), out.size(), &xf, kReadFlags) != 0)
    RaiseCodec("turned", transformer);
  TurnedJpeg result;
  result.bytes.assign(out.span().begin(), out.span().end());
  return result;
}

}  // namespace lienzo::asshown
