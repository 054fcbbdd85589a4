#include "platform/asshown/as_shown.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "platform/asshown/jpeg_markers.h"
#include "platform/asshown/jpeg_turn.h"
#include "platform/asshown/png_encode.h"
#include "platform/core/ascii.h"
#include "platform/core/error.h"
#include "platform/core/file_access.h"
#include "platform/gdi/turn_pixels.h"
#include "platform/runtime/picture/bmp_decoder.h"
#include "platform/runtime/picture/gif_decoder.h"
#include "platform/runtime/picture/picture_bounds.h"
#include "platform/runtime/picture/picture_formats.h"
#include "platform/runtime/picture/png_decoder.h"
#include "platform/runtime/picture/raster.h"
#include "platform/runtime/picture/webp_decoder.h"
#if LIENZO_PICTURE_NEW_CODECS
#include "platform/runtime/picture/avif_decoder.h"
#include "platform/runtime/picture/heic_decoder.h"
#include "platform/runtime/picture/jxl_decoder.h"
#endif

namespace lienzo::asshown {

namespace {

// The loader refuses larger files unread; nothing larger was ever shown.
constexpr int64_t kMaxFileBytes = rt::picture::kMaxPictureFileBytes;

// Enough for the head of every JPEG seen in practice (its APPn segments are
// 64 KiB at most each); a longer head is read with the rest of the file.
constexpr int64_t kHeadBytes = int64_t{4} << 20;

// The file read from its start: its head first, the rest only when asked, so
// that a file sent as it is never passes through memory here.
class SourceFile {
 public:
  explicit SourceFile(const std::string& path)
      : path_(path), in_(rt::BinaryFile::OpenRead(path)), length_(in_.Length()) {
    Read(std::min(length_, kHeadBytes));
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t>& bytes() { return bytes_; }
  bool whole() const { return static_cast<int64_t>(bytes_.size()) >= length_ || ended_; }
  void ReadRest() {
    if (whole()) return;
    if (length_ > kMaxFileBytes) {
      rt::Raise(rt::err::kOutOfMemory, rt::DescribeError(rt::err::kOutOfMemory) + ": '" + path_ +
                                           "' is too large to be turned");
    }
    Read(length_ - static_cast<int64_t>(bytes_.size()));
  }

 private:
  void Read(int64_t n) {
    const size_t at = bytes_.size();
    try {
      bytes_.resize(at + static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
      rt::Raise(rt::err::kOutOfMemory);
    }
    const size_t got = in_.ReadInto(std::span<uint8_t>(bytes_).subspan(at));
    // A file that shrank meanwhile gives what it holds.
    if (got < static_cast<size_t>(n)) ended_ = true;
    bytes_.resize(at + got);
  }

  std::string path_;
  rt::BinaryFile in_;
  int64_t length_ = 0;
  bool ended_ = false;
  std::vector<uint8_t> bytes_;
};

bool IsJpeg(std::span<const uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

[[noreturn]] void RaiseCannotTurn(const std::string& path, const std::string& why) {
  rt::Raise(rt::err::kInvalidPicture, "'" + path + "' cannot be turned for sending: " + why);
}

// The raster formats the loader decodes, other than JPEG, with their
// decoders: the picture is taken from them before it is composed over the
// window background, so transparency goes out as it came in.
struct RasterFormat {
  bool (*sniff)(rt::picture::ByteSpan);
  rt::picture::DecodeResult (*decode)(rt::picture::ByteSpan, rt::picture::RasterSink&);
};
constexpr RasterFormat kRasterFormats[] = {
    {rt::picture::SniffPng, rt::picture::DecodePng},
    {rt::picture::SniffGif, rt::picture::DecodeGif},
    {rt::picture::SniffWebp, rt::picture::DecodeWebp},
    {rt::picture::SniffBmp, rt::picture::DecodeBmp},
#if LIENZO_PICTURE_NEW_CODECS
    // Their decoders give the picture upright (the container's or the
    // codestream's turn applied), as it was shown.
    {rt::picture::SniffAvif, rt::picture::DecodeAvif},
    {rt::picture::SniffHeic, rt::picture::DecodeHeic},
    {rt::picture::SniffJxl, rt::picture::DecodeJxl},
#endif
};

// The picture in `bytes` at full size, turned, as PNG.
std::vector<uint8_t> TurnedPng(const std::string& path, std::span<const uint8_t> bytes,
                               const gdi::Orientation& turn) {
  const RasterFormat* format = nullptr;
  for (const RasterFormat& f : kRasterFormats)
    if (f.sniff(bytes)) format = &f;
  if (format == nullptr) {
    RaiseCannotTurn(path, rt::picture::SniffFormat(bytes) != nullptr
                              ? "only pictures made of pixels can be (not icons or metafiles)"
                              : "it is no picture the loader can read");
  }
  rt::picture::BufferRaster raster;
  bool transparent = false;
  try {
    transparent = rt::picture::RequireDecoded(format->decode(bytes, raster));
  } catch (const rt::Error& e) {
    if (e.number() != rt::err::kInvalidPicture) throw;
    RaiseCannotTurn(path, "it does not decode whole");
  }
  const rt::picture::Raster& r = raster.raster();
  const int32_t tw = turn.SwapsSides() ? r.height : r.width;
  const int32_t th = turn.SwapsSides() ? r.width : r.height;
  std::vector<uint8_t> turned;
  try {
    turned.resize(static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * 4);
  } catch (const std::bad_alloc&) {
    rt::Raise(rt::err::kOutOfMemory);
  }
  gdi::TurnPixels(gdi::PixelBlock{r.top, r.stride, r.width, r.height}, 4, turn, turned.data(),
                  static_cast<ptrdiff_t>(tw) * 4);
  return EncodePng(turned.data(), tw, th, static_cast<size_t>(tw) * 4, transparent);
}

}  // namespace

AsShown PrepareAsShown(const std::string& path, const gdi::Orientation& userTurn,
                       const std::string& folder) {
  SourceFile source(path);
  AsShown result;
  const bool jpeg = IsJpeg(source.bytes());

  if (!jpeg) {
    if (userTurn.IsIdentity()) return result;
    source.ReadRest();
    std::vector<uint8_t> png = TurnedPng(path, source.bytes(), userTurn);
    result.changed = true;
    result.contentType = "image/png";
    result.extension = ".png";
    result.file = TempFile::Create(folder, result.extension);
    result.file.Write(png);
    return result;
  }

  JpegHead head;
  bool headRead = ReadJpegHead(source.bytes(), &head);
  if (userTurn.IsIdentity() && headRead && head.orientation == 1) return result;
  if (!headRead && !source.whole()) {
    source.ReadRest();
    headRead = ReadJpegHead(source.bytes(), &head);
  }
  if (!headRead) {
    if (userTurn.IsIdentity()) return result;
    RaiseCannotTurn(path, "its JPEG markers are damaged");
  }
  if (head.orientation == 1 && userTurn.IsIdentity()) return result;
  source.ReadRest();
  std::vector<uint8_t>& bytes = source.bytes();
  // What the display refused is not turned either: the codec would take the
  // memory and the time the display did not give it.
  try {
    rt::picture::CheckJpegBounds(bytes);
  } catch (const rt::Error& e) {
    rt::Raise(e.number(),
              e.description() + ": '" + path + "' could not be shown, so it is not sent");
  }

  // What the loader did first, then what the user did to what it showed.
  const gdi::Orientation turn = gdi::FromExifTag(head.orientation).Then(userTurn);
  TurnedJpeg turned;
  if (turn.IsIdentity()) {
    // Turned back to the file's own position: only the orientation changes.
    turned.bytes = std::move(bytes);
  } else {
    try {
      turned = TurnJpeg(bytes, head, turn);
    } catch (const rt::Error& e) {
      if (e.number() != rt::err::kInvalidPicture) throw;
      RaiseCannotTurn(path, e.description());
    }
  }
  if (head.orientation != 1) RewriteOrientationUpright(turned.bytes);

  result.changed = true;
  result.contentType = "image/jpeg";
  result.extension = ".jpg";
  result.reencoded = turned.reencoded;
  result.quality = turned.quality;
  result.subsampling = turned.subsampling;
  result.file = TempFile::Create(folder, result.extension);
  result.file.Write(turned.bytes);
  return result;
}

std::string WithTrueExtension(const std::string& name, const std::string& extension) {
  const size_t slash = name.find_last_of('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = name.find_last_of('.');
  // A leading dot starts a hidden name, not an extension.
  const bool hasExtension = dot != std::string::npos && dot > base;
  if (hasExtension) {
    const std::string current = name.substr(dot);
    static const char* const kJpeg[] = {".jpg", ".jpeg", ".jpe", ".jfif"};
    if (rt::EqualsNoCase(current, extension)) return name;
    if (extension == ".jpg") {
      for (const char* e : kJpeg) {
        if (rt::EqualsNoCase(current, e)) return name;
      }
    }
    return name.substr(0, dot) + extension;
  }
  return name + extension;
}

}  // namespace lienzo::asshown
