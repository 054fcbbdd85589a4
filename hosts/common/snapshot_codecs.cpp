/*
 * Encodes a snapshot in memory as PNG, JPEG, BMP or WebP and returns the file's bytes as a string.
 * The encoders share no state and read the pixels in place as BGRX bytes. JPEG, BMP and WebP test
 * the format's size limit before they start. Failures the C libraries report by jump or by return
 * value are turned into rt::Error, which leaves through OutOfMemory or EncoderFailed.
 */
#include "hosts/common/snapshot_codecs.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <webp/encode.h>

#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include "platform/asshown/png_writer.h"
#include "platform/core/error.h"

namespace lienzo::hosts::codecs {
namespace {

// A pixel 0x00RRGGBB lies in memory as B, G, R, X: the BGRX rows both the PNG
// writer and libjpeg-turbo read as they are, without a copy.
static_assert(std::endian::native == std::endian::little, "pixels are read as BGRX bytes");

[[noreturn]] void OutOfMemory() {
  throw rt::Error(rt::err::kOutOfMemory, "Out of memory");
}

[[noreturn]] void EncoderFailed(const char* format, const char* why) {
  throw rt::Error(rt::err::kInvalidCall, std::string("The ") + format + " encoder failed: " + why);
}

// Both factors are widened before the multiplication, since a product such as 50000 x 50000 does
// not fit in 32 bits. The offset counts pixels, not bytes, and y is not checked: it must lie
// between 0 and height - 1.
const uint8_t* Row(const rt::Snapshot& shot, int32_t y) {
  return reinterpret_cast<const uint8_t*>(shot.pixels.data() +
                                          static_cast<size_t>(y) * static_cast<size_t>(shot.width));
}

// --- JPEG ---------------------------------------------------------------

struct JpegError {
  // Must stay the first member: JpegFail gets only the pointer to the manager and casts it back to
  // the whole JpegError.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

// libjpeg calls this on a fatal error and does not expect it to return; its default handler would
// end the process. The message is formatted before the jump so that Encode can still read it
// afterwards.
void JpegFail(j_common_ptr cinfo) {
  auto* error = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, error->message);
  std::longjmp(error->jump, 1);
}

// Returns false when JpegFail has jumped back here. The jump skips destructors, so no object that
// needs one may live in this function; the buffer and its size belong to the caller for the same
// reason.
bool WriteJpegImage(jpeg_compress_struct* cinfo, JpegError* error, const rt::Snapshot& shot,
                    int quality, unsigned char** buffer, unsigned long* size) {
  // Set before the first libjpeg call, because jpeg_create_compress can already fail and would
  // otherwise jump to an unset buffer.
  if (setjmp(error->jump)) return false;
  jpeg_create_compress(cinfo);
  // With a null buffer libjpeg allocates one and replaces it as the output grows, so the pointer
  // and size are final only after jpeg_finish_compress.
  jpeg_mem_dest(cinfo, buffer, size);
  cinfo->image_width = static_cast<JDIMENSION>(shot.width);
  cinfo->image_height = static_cast<JDIMENSION>(shot.height);
  cinfo->input_components = 4;
  cinfo->in_color_space = JCS_EXT_BGRX;
  // Needs in_color_space to be set already, and overwrites the quality tables and sampling
  // factors, so both are set after it.
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  for (int c = 0; c < cinfo->num_components; ++c) {
    cinfo->comp_info[c].h_samp_factor = 1;
    cinfo->comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    // The cast only satisfies libjpeg's signature: the compressor reads the row.
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    JSAMPROW row = const_cast<JSAMPROW>(Row(shot, static_cast<int32_t>(cinfo->next_scanline)));
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

// Holds what must outlive the jump out of WriteJpegImage, so that the destructor runs whether
// Encode returns or throws. It cannot be copied, as cinfo_.err points into the error_ of the same
// object.
class JpegCompressor {
 public:
  JpegCompressor() {
    cinfo_.err = jpeg_std_error(&error_.manager);
    // Comes after jpeg_std_error, which fills in the whole manager, error_exit included.
    error_.manager.error_exit = JpegFail;
  }
  JpegCompressor(const JpegCompressor&) = delete;
  JpegCompressor& operator=(const JpegCompressor&) = delete;
  ~JpegCompressor() {
    jpeg_destroy_compress(&cinfo_);
    // libjpeg allocates the buffer with malloc, hence free and not delete.
    std::free(buffer_);
  }
  std::string Encode(const rt::Snapshot& shot, int quality) {
    if (!WriteJpegImage(&cinfo_, &error_, shot, quality, &buffer_, &size_)) {
      EncoderFailed("JPEG", error_.message);
    }
    return std::string(reinterpret_cast<const char*>(buffer_), size_);
  }

 private:
  jpeg_compress_struct cinfo_{};
  JpegError error_{};
  unsigned char* buffer_ = nullptr;
  unsigned long size_ = 0;
};

// --- BMP ----------------------------------------------------------------

void PutLe(std::string& out, size_t at, uint64_t value, int bytes) {
  // Lowest byte first: 2835 is 0x0B13, so 0x13 lands at `at`, 0x0B after it, and then zeros. The
  // caller must have sized the string already.
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string EncodePng(const rt::Snapshot& shot) {
  std::string bytes;
  std::string why;
  const png::BgraRows rows{Row(shot, 0), shot.width, shot.height,
                           static_cast<size_t>(shot.width) * 4, false};
  switch (png::Write(rows, png::Compression::kFast, &bytes, &why)) {
    case png::WriteStatus::kOk:
      break;
    // OutOfMemory does not return, so this case cannot run on into the next.
    case png::WriteStatus::kOutOfMemory:
      OutOfMemory();
    case png::WriteStatus::kFailed:
      EncoderFailed("PNG", why.c_str());
  }
  return bytes;
}

std::string EncodeJpeg(const rt::Snapshot& shot, int quality) {
  // Tested ahead of libjpeg so that the caller gets an overflow error and not a general encoder
  // failure.
  if (shot.width > JPEG_MAX_DIMENSION || shot.height > JPEG_MAX_DIMENSION) {
    throw rt::Error(rt::err::kOverflow, "Overflow: a JPEG file holds at most 65500 x 65500 pixels");
  }
  JpegCompressor compressor;
  return compressor.Encode(shot, quality);
}

std::string EncodeBmp(const rt::Snapshot& shot) {
  constexpr size_t kHeader = 14 + 40;
  // BMP rows are padded to a multiple of four bytes: a width of 333 needs 999 bytes and takes
  // 1000.
  const size_t stride = (static_cast<size_t>(shot.width) * 3 + 3) & ~size_t{3};
  const size_t image = stride * static_cast<size_t>(shot.height);
  // The file size is stored in 32 bits. A picture of 40000 x 40000 would need 4.8 billion bytes
  // and is refused before anything is allocated.
  if (kHeader + image > std::numeric_limits<uint32_t>::max()) {
    throw rt::Error(rt::err::kOverflow, "Overflow: the picture is too large for a BMP file");
  }
  // The zero fill also supplies the row padding and the header fields that are not written below,
  // such as compression 0 for none.
  std::string out(kHeader + image, '\0');
  out[0] = 'B';
  out[1] = 'M';
  PutLe(out, 2, kHeader + image, 4);
  PutLe(out, 10, kHeader, 4);
  PutLe(out, 14, 40, 4);
  PutLe(out, 18, static_cast<uint32_t>(shot.width), 4);
  PutLe(out, 22, static_cast<uint32_t>(shot.height), 4);  // positive: bottom row first
  PutLe(out, 26, 1, 2);                                   // planes
  PutLe(out, 28, 24, 2);                                  // bits per pixel
  PutLe(out, 34, image, 4);
  PutLe(out, 38, 2835, 4);  // 72 dots per inch
  PutLe(out, 42, 2835, 4);
  for (int32_t y = 0; y < shot.height; ++y) {
    const uint8_t* from = Row(shot, y);
    // The top row goes last in the file: with a height of 255, y = 0 is written to row 254.
    char* to = out.data() + kHeader + static_cast<size_t>(shot.height - 1 - y) * stride;
    for (int32_t x = 0; x < shot.width; ++x, from += 4, to += 3) {
      to[0] = static_cast<char>(from[0]);
      to[1] = static_cast<char>(from[1]);
      to[2] = static_cast<char>(from[2]);
    }
  }
  return out;
}

std::string EncodeWebpLossless(const rt::Snapshot& shot) {
  if (shot.width > WEBP_MAX_DIMENSION || shot.height > WEBP_MAX_DIMENSION) {
    throw rt::Error(rt::err::kOverflow, "Overflow: a WebP file holds at most 16383 x 16383 pixels");
  }
  WebPConfig config;
  // Level 0 of 9: on a stretched 1920 x 1080 photograph it takes a tenth of
  // the time of level 1 (and a twelfth of the default) for a file a tenth
  // larger, still smaller than the PNG.
  if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, 0)) {
    EncoderFailed("WebP", "no configuration");
  }
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) EncoderFailed("WebP", "no picture");
  // Set before the import, which would otherwise convert the pixels to YUV and lose colour.
  picture.use_argb = 1;
  picture.width = shot.width;
  picture.height = shot.height;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  // BGRX: the X byte is ignored, so the picture is opaque.
  const bool ok =
      WebPPictureImportBGRX(&picture, reinterpret_cast<const uint8_t*>(shot.pixels.data()),
                            shot.width * 4) &&
      WebPEncode(&config, &picture);
  // Read while the picture is still intact; the error is thrown only once the picture and the
  // writer are released.
  const WebPEncodingError error = picture.error_code;
  WebPPictureFree(&picture);
  std::string out;
  // The copy can run out of memory, and the writer is a plain C struct that no destructor frees.
  try {
    if (ok) out.assign(reinterpret_cast<const char*>(writer.mem), writer.size);
  } catch (...) {
    WebPMemoryWriterClear(&writer);
    throw;
  }
  WebPMemoryWriterClear(&writer);
  if (!ok) {
    if (error == VP8_ENC_ERROR_OUT_OF_MEMORY) OutOfMemory();
    EncoderFailed("WebP", ("error " + std::to_string(static_cast<int>(error))).c_str());
  }
  return out;
}

}  // namespace lienzo::hosts::codecs
