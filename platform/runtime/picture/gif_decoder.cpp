/*
 * Decodes the first image of a GIF through giflib into blue, green, red, alpha pixels on a canvas
 * the size of the logical screen. Bytes go from the CodecInput through the read callback into
 * giflib, which hands back lines of colour indices, and one paint routine turns those into pixels
 * for either kind of output. A streaming sink gets its rows top-down; otherwise the lines are
 * painted into an allocated raster. giflib reads strictly forward, so extensions, image descriptor
 * and lines must be asked for in that order.
 */
#include "platform/runtime/picture/gif_decoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace lienzo::rt::picture {

bool SniffGif(ByteSpan data) {
  return data.size() >= 6 &&
         (std::memcmp(data.data(), "GIF87a", 6) == 0 || std::memcmp(data.data(), "GIF89a", 6) == 0);
}

namespace {

// giflib takes a count below `length` for a failed read, so the end of the input surfaces as an
// error from whichever giflib call was running.
int OnRead(GifFileType* gif, GifByteType* out, int length) {
  auto* in = static_cast<CodecInput*>(gif->UserData);
  if (length <= 0) return 0;
  return static_cast<int>(in->Read(out, static_cast<size_t>(length)));
}

// Owns the giflib decoder; movable, never copied.
class GifReader {
 public:
  explicit GifReader(CodecInput* input) {
    int error = 0;
    // Opening already reads the signature and the screen descriptor from the input. A failure
    // leaves gif_ null, which DecodeGif checks before any other call.
    gif_ = DGifOpen(input, OnRead, &error);
  }
  // The source is left null so that just one destructor closes the decoder.
  GifReader(GifReader&& o) noexcept : gif_(std::exchange(o.gif_, nullptr)) {}
  GifReader& operator=(GifReader&&) = delete;
  GifReader(const GifReader&) = delete;
  GifReader& operator=(const GifReader&) = delete;
  ~GifReader() {
    if (gif_ != nullptr) {
      int error = 0;
      DGifCloseFile(gif_, &error);
    }
  }
  GifFileType* get() const { return gif_; }

 private:
  GifFileType* gif_ = nullptr;
};

// Reads extensions up to the first image descriptor and sets `transparent`
// to the transparent index of the last graphics control extension seen (-1
// for none). False when the records end or break before an image.
bool ReadUpToFirstImage(GifFileType* gif, int* transparent) {
  *transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
    if (type == IMAGE_DESC_RECORD_TYPE) return true;
    if (type != EXTENSION_RECORD_TYPE) return false;  // the trailer before any image
    int code = 0;
    GifByteType* ext = nullptr;
    if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return false;
    // ext[0] is the length of the block's data, which starts at ext[1]: bit 0 of the flags there
    // says whether the index in ext[4] counts. A later control extension with that bit clear puts
    // the result back to -1.
    if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4) {
      *transparent = (ext[1] & 0x01) != 0 ? ext[4] : -1;
    }
    // The remaining sub-blocks must be drained until giflib yields null, or the next record type
    // would be read from the middle of this extension.
    while (ext != nullptr) {
      if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return false;
    }
  }
}

}  // namespace

DecodeResult DecodeGif(ByteSpan data, RasterSink& sink) {
  CodecInput input(data);
  return DecodeGif(input, sink);
}

DecodeResult DecodeGif(CodecInput& input, RasterSink& sink) {
  GifReader reader(&input);
  GifFileType* gif = reader.get();
  // An error of the input itself is raised first, so that it is not reported as a bad picture;
  // only then is a cut file told from a malformed one.
  const auto failed = [&input] {
    input.RaiseReadFailure();
    return input.truncated() ? Incomplete() : Invalid();
  };
  int transparent = -1;
  if (gif == nullptr || !ReadUpToFirstImage(gif, &transparent) || DGifGetImageDesc(gif) != GIF_OK)
    return failed();

  const GifImageDesc& frame = gif->Image;
  // The frame's own colour map takes precedence over the screen's shared one.
  const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0) return Invalid();
  if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0) return Invalid();
  CheckRasterSize(frame.Width, frame.Height);  // giflib decodes every row of it

  int64_t screenW = gif->SWidth;
  int64_t screenH = gif->SHeight;
  if (screenW <= 0 || screenH <= 0) {
    screenW = int64_t{frame.Left} + frame.Width;
    screenH = int64_t{frame.Top} + frame.Height;
  }
  CheckRasterSize(screenW, screenH);
  std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
  // Columns of the frame that fall on the screen: a screen of 100 with a frame of 20 at 90 shows
  // 10, and at 120 the difference of -20 is clamped to 0.
  const int64_t visibleW = std::clamp<int64_t>(screenW - frame.Left, 0, frame.Width);
  // One row of the frame's colour indices into its screen row.
  auto paint = [&](uint8_t* screenRow, const GifPixelType* in) {
    uint8_t* out = screenRow + int64_t{frame.Left} * 4;
    for (int64_t x = 0; x < visibleW; ++x, out += 4) {
      const int index = in[static_cast<size_t>(x)];
      // A transparent pixel is left as it was, so each row must be zeroed before it is painted.
      if (index == transparent) continue;
      if (index < map->ColorCount) {
        const GifColorType& c = map->Colors[index];
        out[0] = c.Blue;
        out[1] = c.Green;
        out[2] = c.Red;
      } else {
        out[0] = out[1] = out[2] = 0;  // outside the colour map: black
      }
      out[3] = 255;
    }
  };
  // The four interlace passes: a frame of 10 rows arrives as 0, 8, then 4, then 2, 6, then 1, 3,
  // 5, 7, 9.
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  // Rows below the screen are never shown: a plain frame stops reading there.
  const int64_t plainRows = std::min<int64_t>(frame.Height, screenH - frame.Top);

  const auto width = static_cast<int32_t>(screenW);
  const auto height = static_cast<int32_t>(screenH);
  if (RowSink* stream = sink.StreamRows(width, height, RowOrder::kTopDown, true)) {
    // The screen's rows in order. An interlaced frame comes in four passes,
    // so its colour indices (a byte a pixel) are read whole first.
    std::vector<GifPixelType> frameRows;
    if (frame.Interlace) {
      CheckCodecBytes(int64_t{frame.Width} * int64_t{frame.Height});
      frameRows.resize(static_cast<size_t>(frame.Width) * static_cast<size_t>(frame.Height));
      for (int pass = 0; pass < 4; ++pass) {
        for (int row = kStart[pass]; row < frame.Height; row += kStep[pass]) {
          GifPixelType* into = frameRows.data() + static_cast<size_t>(row) * line.size();
          if (DGifGetLine(gif, into, frame.Width) != GIF_OK) return failed();
        }
      }
    }
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* out = stream->Row();
      std::memset(out, 0, static_cast<size_t>(width) * 4);
      // With Top = 5, screen row 3 gives -2 and stays clear, while screen row 5 takes frame row 0.
      const int64_t row = y - int64_t{frame.Top};
      if (row >= 0 && row < frame.Height) {
        if (frame.Interlace) {
          paint(out, frameRows.data() + static_cast<size_t>(row) * line.size());
        } else if (row < plainRows) {
          // Rows pushed before a failure here have already reached the sink.
          if (DGifGetLine(gif, line.data(), frame.Width) != GIF_OK) return failed();
          paint(out, line.data());
        }
      }
      stream->Push();
    }
    return Decoded(true);
  }

  // Transparent black everywhere the frame does not paint.
  const Raster r = sink.Allocate(width, height);
  for (int32_t y = 0; y < r.height; ++y) std::memset(r.Row(y), 0, static_cast<size_t>(r.width) * 4);
  auto paintRow = [&](int row) {
    const int64_t y = int64_t{frame.Top} + row;
    if (y >= screenH || visibleW == 0) return;
    paint(r.Row(static_cast<int32_t>(y)), line.data());
  };
  // Passes mix visible and hidden rows, so every line is read in turn and paintRow drops those
  // below the screen.
  if (frame.Interlace) {
    for (int pass = 0; pass < 4; ++pass) {
      for (int row = kStart[pass]; row < frame.Height; row += kStep[pass]) {
        if (DGifGetLine(gif, line.data(), frame.Width) != GIF_OK) return failed();
        paintRow(row);
      }
    }
  } else {
    // plainRows is zero or negative when the frame starts at or below the screen's bottom edge; no
    // line is read then.
    for (int64_t row = 0; row < plainRows; ++row) {
      if (DGifGetLine(gif, line.data(), frame.Width) != GIF_OK) return failed();
      paintRow(static_cast<int>(row));
    }
  }
  return Decoded(true);
}

}  // namespace lienzo::rt::picture
