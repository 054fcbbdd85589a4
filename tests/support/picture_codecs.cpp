/*
 * Builds JPEG, PNG and EXIF bytes in memory, decodes JPEG and PNG streams to pixels or DCT
 * coefficients, and checks turned pictures against explicit coordinate maps. SourceOf is the one
 * definition of the eight turns: TurnImage applies it per pixel, CompareTurnedCoefficients per
 * block and, on an 8 x 8 grid, to learn which axes run backwards. SegmentEnd carries the walks
 * over JPEG marker segments and also finds where MakeJpeg inserts extra ones. Codec failures
 * surface as std::runtime_error, and no state is kept between calls.
 */
#include "tests/support/picture_codecs.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace lienzo::testing {

namespace {

void Put16(std::string& s, uint16_t v, bool big) {
  const char hi = static_cast<char>(v >> 8), lo = static_cast<char>(v & 0xFF);
  s += big ? std::string{hi, lo} : std::string{lo, hi};
}

// The flag picks which half goes first and Put16 orders the bytes inside it, so 0x01020304 becomes
// 01 02 03 04 when big and 04 03 02 01 otherwise.
void Put32(std::string& s, uint32_t v, bool big) {
  Put16(s, static_cast<uint16_t>(big ? v >> 16 : v & 0xFFFF), big);
  Put16(s, static_cast<uint16_t>(big ? v & 0xFFFF : v >> 16), big);
}

// Offset just past the segment whose 0xFF byte is at `at`. The stored length is big-endian and
// counts its own two bytes but not the marker's two: 00 10 at offset 2 gives 2 + 2 + 16 = 20. The
// caller makes sure that at + 4 bytes exist; the result may lie beyond the end of the stream.
size_t SegmentEnd(const std::string& jpeg, size_t at) {
  const size_t length =
      static_cast<uint8_t>(jpeg[at + 2]) << 8 | static_cast<uint8_t>(jpeg[at + 3]);
  return at + 2 + length;
}

// `mgr` has to stay the first member: libjpeg hands back only a pointer to it, which OnJpegError
// casts to the whole struct to reach `jump`.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so this jumps back to the setjmp in
// ReadCoefficientsInto.
void OnJpegError(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Reads the coefficients in a frame of its own, so the longjmp skips nothing
// that has a destructor.
bool ReadCoefficientsInto(const std::string& jpeg, Coefficients* out) {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnJpegError;
  // Set before the first libjpeg call that can fail. `cinfo` starts zeroed, so destroying it is
  // valid even when creating it was what failed. `out` may be partly filled by then;
  // ReadCoefficients drops it by throwing.
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()),
               static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Stops at the quantised coefficients, without the inverse DCT, so no rounding of pixels enters
  // the comparison.
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
  out->width = static_cast<int32_t>(cinfo.image_width);
  out->height = static_cast<int32_t>(cinfo.image_height);
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& comp = cinfo.comp_info[c];
    Coefficients::Component& dst = out->components.emplace_back();
    // These counts cover the component's own samples, without the blocks that pad an interleaved
    // scan: a 64 x 48 picture in 4:2:0 has 8 x 6 luma blocks and 4 x 3 for each chroma component.
    dst.widthInBlocks = static_cast<int32_t>(comp.width_in_blocks);
    dst.heightInBlocks = static_cast<int32_t>(comp.height_in_blocks);
    dst.hSamp = comp.h_samp_factor;
    dst.vSamp = comp.v_samp_factor;
    for (int k = 0; k < 64; ++k) dst.quant[k] = comp.quant_table->quantval[k];
    for (JDIMENSION row = 0; row < comp.height_in_blocks; ++row) {
      // Asks for one row of blocks, read only, hence index 0 below. The values are copied out
      // because the memory manager may reuse the buffer at the next access.
      JBLOCKARRAY blocks = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                            arrays[c], row, 1, FALSE);
      for (JDIMENSION col = 0; col < comp.width_in_blocks; ++col) {
        std::array<int16_t, 64>& b = dst.blocks.emplace_back();
        for (int k = 0; k < 64; ++k) b[k] = blocks[0][col][k];
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

const char* OpName(Op op) {
  switch (op) {
    case Op::Identity:
      return "identity";
    case Op::HFlip:
      return "mirror left-right";
    case Op::VFlip:
      return "mirror top-bottom";
    case Op::Rot180:
      return "half turn";
    case Op::Rot90:
      return "quarter turn clockwise";
    case Op::Rot270:
      return "quarter turn counter-clockwise";
    case Op::Transpose:
      return "transpose";
    case Op::Transverse:
      return "transverse";
  }
  return "?";
}

// True for the four operations that exchange rows and columns; width and height, sampling factors
// and block grid then change places.
bool SwapsSides(Op op) {
  return op == Op::Rot90 || op == Op::Rot270 || op == Op::Transpose || op == Op::Transverse;
}

// Maps backwards, from result to source, so a loop over the result fills each place exactly once.
// `w` and `h` are the source's sides even when the result's are swapped: for Rot90 of a 4 x 2
// source, result (0, 0) comes from (0, 1), the bottom left pixel.
std::pair<int32_t, int32_t> SourceOf(Op op, int32_t w, int32_t h, int32_t x, int32_t y) {
  switch (op) {
    case Op::Identity:
      return {x, y};
    case Op::HFlip:
      return {w - 1 - x, y};
    case Op::VFlip:
      return {x, h - 1 - y};
    case Op::Rot180:
      return {w - 1 - x, h - 1 - y};
    case Op::Rot90:  // (x, y) went to (h - 1 - y, x)
      return {y, h - 1 - x};
    case Op::Rot270:  // (x, y) went to (y, w - 1 - x)
      return {w - 1 - y, x};
    case Op::Transpose:
      return {y, x};
    case Op::Transverse:  // (x, y) went to (h - 1 - y, w - 1 - x)
      return {w - 1 - y, h - 1 - x};
  }
  return {x, y};
}

Image TurnImage(const Image& src, Op op) {
  Image out;
  out.channels = src.channels;
  out.width = SwapsSides(op) ? src.height : src.width;
  out.height = SwapsSides(op) ? src.width : src.height;
  out.px.resize(src.px.size());
  for (int32_t y = 0; y < out.height; ++y) {
    for (int32_t x = 0; x < out.width; ++x) {
      const auto [sx, sy] = SourceOf(op, src.width, src.height, x, y);
      const uint8_t* from = src.at(sx, sy);
      uint8_t* to = out.px.data() + (static_cast<size_t>(y) * out.width + x) * out.channels;
      for (int c = 0; c < out.channels; ++c) to[c] = from[c];
    }
  }
  return out;
}

// Throws on unequal shapes, since a difference between them would mean nothing. Both `px` must
// hold as many bytes as their shape says, as only a's length bounds the loop.
Difference Compare(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.channels != b.channels) {
    throw std::runtime_error("images of different sizes: " + std::to_string(a.width) + "x" +
                             std::to_string(a.height) + " and " + std::to_string(b.width) + "x" +
                             std::to_string(b.height));
  }
  Difference d;
  uint64_t sum = 0;
  for (size_t i = 0; i < a.px.size(); ++i) {
    // Widened to int first, so that 3 against 5 gives 2 and not a wrapped byte.
    const int diff = std::abs(int{a.px[i]} - int{b.px[i]});
    d.max = std::max(d.max, diff);
    sum += static_cast<uint64_t>(diff);
  }
  d.mean = a.px.empty() ? 0 : static_cast<double>(sum) / static_cast<double>(a.px.size());
  return d;
}

// The length field includes itself, so a body of 3 bytes is written with length 5. It has 16 bits,
// which limits the body to 65533 bytes.
std::string MarkerSegment(uint8_t marker, const std::string& body) {
  std::string s{'\xFF', static_cast<char>(marker)};
  Put16(s, static_cast<uint16_t>(body.size() + 2), true);
  return s + body;
}

std::string ExifSegment(int orientation, const std::string& make, bool big) {
  // TIFF header, IFD0 with two entries (Make, Orientation), no next IFD, then
  // the make's text.
  std::string tiff = big ? "MM" : "II";
  Put16(tiff, 42, big);
  Put32(tiff, 8, big);
  Put16(tiff, 2, big);
  // Offset from the start of the TIFF header: 8 for the header, 2 for the entry count, 24 for two
  // entries and 4 for the next-IFD offset make 38, where the text is appended.
  const uint32_t makeAt = 8 + 2 + 2 * 12 + 4;
  Put16(tiff, 0x010F, big);  // Make, ASCII
  Put16(tiff, 2, big);
  // The count of an ASCII value includes its closing NUL.
  Put32(tiff, static_cast<uint32_t>(make.size() + 1), big);
  Put32(tiff, makeAt, big);
  Put16(tiff, 0x0112, big);  // Orientation, SHORT
  Put16(tiff, 3, big);
  Put32(tiff, 1, big);
  // A SHORT fills the first two bytes of the four-byte value field in either byte order, so the
  // padding zero comes after it.
  Put16(tiff, static_cast<uint16_t>(orientation), big);
  Put16(tiff, 0, big);
  Put32(tiff, 0, big);
  tiff += make;
  tiff.push_back('\0');
  // The explicit length 6 keeps both NULs, which a plain C string would lose.
  return MarkerSegment(0xE1, std::string("Exif\0\0", 6) + tiff);
}

// Paints the pixels, compresses them with TurboJPEG, then splices in the requested segments. They
// are inserted as given, so each must already carry its marker and length, as MarkerSegment makes
// them.
std::string MakeJpeg(const JpegSpec& spec,
                     const std::function<uint32_t(int32_t, int32_t)>& colour) {
  const bool gray = spec.sampling == Sampling::gray;
  const int channels = gray ? 1 : 3;
  std::vector<uint8_t> px(static_cast<size_t>(spec.width) * spec.height * channels);
  for (int32_t y = 0; y < spec.height; ++y) {
    for (int32_t x = 0; x < spec.width; ++x) {
      const uint32_t c = colour(x, y);
      uint8_t* p = px.data() + (static_cast<size_t>(y) * spec.width + x) * channels;
      if (gray) {
        // Gray takes the green byte alone, not a weighted luma: 0x102030 gives 0x20.
        p[0] = static_cast<uint8_t>(c >> 8);
      } else {
        p[0] = static_cast<uint8_t>(c >> 16);
        p[1] = static_cast<uint8_t>(c >> 8);
        p[2] = static_cast<uint8_t>(c);
      }
    }
  }
  const int subsamp = spec.sampling == Sampling::s444   ? TJSAMP_444
                      : spec.sampling == Sampling::s422 ? TJSAMP_422
                      : spec.sampling == Sampling::s420 ? TJSAMP_420
                                                        : TJSAMP_GRAY;
  tjhandle h = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // A null `out` lets TurboJPEG allocate the buffer, which is why tjFree releases it; the pitch of
  // 0 means tightly packed rows. The result is copied and both resources released before a failure
  // is thrown.
  const int rc = tjCompress2(h, px.data(), spec.width, 0, spec.height, gray ? TJPF_GRAY : TJPF_RGB,
                             &out, &size, subsamp, spec.quality,
                             TJFLAG_ACCURATEDCT | (spec.progressive ? TJFLAG_PROGRESSIVE : 0));
  std::string jpeg;
  if (rc == 0) jpeg.assign(reinterpret_cast<const char*>(out), size);
  tjFree(out);
  tjDestroy(h);
  if (rc != 0) throw std::runtime_error("tjCompress2 failed");
  // After SOI and the encoder's JFIF segment.
  const size_t at = SegmentEnd(jpeg, 2);
  std::string extra;
  for (const std::string& s : spec.segments) extra += s;
  jpeg.insert(at, extra);
  return jpeg;
}

Image DecodeJpeg(const std::string& jpeg) {
  tjhandle h = tjInitDecompress();
  int w = 0, ht = 0, subsamp = 0, cs = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
  Image img;
  bool ok = tjDecompressHeader3(h, data, jpeg.size(), &w, &ht, &subsamp, &cs) == 0;
  if (ok) {
    img.width = w;
    img.height = ht;
    // Colour streams come out as RGB whatever their subsampling; gray ones keep a single channel.
    // The buffer can be sized only now that the header is read.
    img.channels = subsamp == TJSAMP_GRAY ? 1 : 3;
    img.px.resize(static_cast<size_t>(w) * ht * img.channels);
    ok = tjDecompress2(h, data, jpeg.size(), img.px.data(), w, 0, ht,
                       img.channels == 1 ? TJPF_GRAY : TJPF_RGB, TJFLAG_ACCURATEDCT) == 0;
  }
  tjDestroy(h);
  if (!ok) throw std::runtime_error("the JPEG does not decode");
  return img;
}

// Walks the segments from just behind SOI. It stops at SOS (0xDA), because entropy-coded data
// follows that has no segment lengths, and the frame header comes before it.
bool IsProgressive(const std::string& jpeg) {
  for (size_t at = 2; at + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[at]) == 0xFF;
       at = SegmentEnd(jpeg, at)) {
    const uint8_t marker = static_cast<uint8_t>(jpeg[at + 1]);
    if (marker == 0xC2) return true;
    if (marker == 0xDA) break;
  }
  return false;
}

std::vector<std::string> MetadataSegments(const std::string& jpeg) {
  std::vector<std::string> out;
  size_t at = 2;
  while (at + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[at]) == 0xFF) {
    const uint8_t marker = static_cast<uint8_t>(jpeg[at + 1]);
    // At least at + 2 even for a stored length of 0, so the loop moves on. An end beyond the
    // stream is clipped by substr and then ends the loop.
    const size_t end = SegmentEnd(jpeg, at);
    if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) {
      out.push_back(jpeg.substr(at, end - at));
    }
    if (marker == 0xDA) break;
    at = end;
  }
  return out;
}

Coefficients ReadCoefficients(const std::string& jpeg) {
  Coefficients c;
  if (!ReadCoefficientsInto(jpeg, &c)) throw std::runtime_error("coefficients unreadable");
  return c;
}

// Checks shape, sampling and block grid before the coefficients, so that the block lookups below
// stay in range.
std::string CompareTurnedCoefficients(const Coefficients& source, const Coefficients& turned,
                                      Op op) {
  const bool swap = SwapsSides(op);
  if (turned.width != (swap ? source.height : source.width) ||
      turned.height != (swap ? source.width : source.height))
    return "the turned picture is " + std::to_string(turned.width) + "x" +
           std::to_string(turned.height);
  if (turned.components.size() != source.components.size()) return "another number of components";
  // How the axes of one 8 x 8 block map: D(x, y) = S(a, b).
  const auto o = SourceOf(op, 8, 8, 0, 0);
  // Compared with `o`, these show where one step right or down in the result leads in the source.
  // For HFlip, o is (7, 0) and dx is (6, 0): x runs backwards.
  const auto dx = SourceOf(op, 8, 8, 1, 0);
  const auto dy = SourceOf(op, 8, 8, 0, 1);
  for (size_t ci = 0; ci < source.components.size(); ++ci) {
    const Coefficients::Component& s = source.components[ci];
    const Coefficients::Component& t = turned.components[ci];
    if (t.hSamp != (swap ? s.vSamp : s.hSamp) || t.vSamp != (swap ? s.hSamp : s.vSamp))
      return "sampling factors of component " + std::to_string(ci);
    if (t.widthInBlocks != (swap ? s.heightInBlocks : s.widthInBlocks) ||
        t.heightInBlocks != (swap ? s.widthInBlocks : s.heightInBlocks))
      return "block grid of component " + std::to_string(ci);
    for (int32_t by = 0; by < t.heightInBlocks; ++by) {
      for (int32_t bx = 0; bx < t.widthInBlocks; ++bx) {
        const auto [sbx, sby] = SourceOf(op, s.widthInBlocks, s.heightInBlocks, bx, by);
        const auto& sb = s.blocks[static_cast<size_t>(sby) * s.widthInBlocks + sbx];
        const auto& tb = t.blocks[static_cast<size_t>(by) * t.widthInBlocks + bx];
        for (int v = 0; v < 8; ++v) {
          for (int u = 0; u < 8; ++u) {
            // Reversing an axis negates its odd DCT frequencies and leaves the even ones;
            // transposing swaps u and v. For Rot90, o is (0, 7) and dx (0, 6), so the result's (u
            // 1, v 0) must equal minus the source's (u 0, v 1), at index 8.
            int su = u, sv = v, sign = 1;
            if (!swap) {
              if (dx.first < o.first && (u & 1)) sign = -sign;
              if (dy.second < o.second && (v & 1)) sign = -sign;
            } else {
              su = v;
              sv = u;
              if (dy.first < o.first && (v & 1)) sign = -sign;
              if (dx.second < o.second && (u & 1)) sign = -sign;
            }
            // Each side uses its own table, so a turned stream may carry a transposed table as
            // long as the products agree.
            const int32_t want = sign * sb[sv * 8 + su] * s.quant[sv * 8 + su];
            const int32_t got = tb[v * 8 + u] * t.quant[v * 8 + u];
            if (want != got) {
              return "component " + std::to_string(ci) + " block (" + std::to_string(bx) + ", " +
                     std::to_string(by) + ") coefficient (" + std::to_string(u) + ", " +
                     std::to_string(v) + "): " + std::to_string(got) + " instead of " +
                     std::to_string(want);
            }
          }
        }
      }
    }
  }
  return {};
}

Image DecodePng(const std::string& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
    throw std::runtime_error("not a PNG");
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // Setting the format between begin and finish makes libpng convert to 8-bit RGB or RGBA, palette
  // and gray files included. PNG_IMAGE_SIZE depends on it, so the buffer is sized afterwards.
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  Image img;
  img.width = static_cast<int32_t>(image.width);
  img.height = static_cast<int32_t>(image.height);
  img.channels = alpha ? 4 : 3;
  img.px.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, img.px.data(), 0, nullptr)) {
    png_image_free(&image);
    throw std::runtime_error("the PNG does not decode");
  }
  return img;
}

// Takes 3 or 4 channels; a count other than 4 is read as RGB. The first write, with no buffer,
// only reports the size, and the second fills the string.
std::string EncodeTestPng(const Image& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(rgb.width);
  image.height = static_cast<png_uint_32>(rgb.height);
  image.format = rgb.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.px.data(), 0, nullptr))
    throw std::runtime_error("PNG size unknown");
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.px.data(), 0, nullptr))
    throw std::runtime_error("PNG not written");
  out.resize(size);
  return out;
}

Part ParseSinglePart(const std::string& body) {
  Part p;
  const size_t firstLine = body.find("\r\n");
  if (body.rfind("--", 0) != 0 || firstLine == std::string::npos)
    throw std::runtime_error("no opening delimiter");
  p.boundary = body.substr(2, firstLine - 2);
  const size_t headersEnd = body.find("\r\n\r\n", firstLine);
  if (headersEnd == std::string::npos) throw std::runtime_error("no end of the part's headers");
  const std::string headers = body.substr(firstLine + 2, headersEnd - firstLine - 2);
  const std::string closing = "\r\n--" + p.boundary + "--";
  // The length test comes first: it keeps the closing delimiter from overlapping the headers and
  // the subtractions from wrapping. Nothing may follow the delimiter, not even a line break.
  if (body.size() < headersEnd + 4 + closing.size() ||
      body.compare(body.size() - closing.size(), closing.size(), closing) != 0)
    throw std::runtime_error("no closing delimiter at the end");
  // Cut by position, not by searching, so the content may hold line breaks or NULs.
  p.content = body.substr(headersEnd + 4, body.size() - closing.size() - headersEnd - 4);
  const size_t fn = headers.find("filename=\"");
  if (fn != std::string::npos) {
    const size_t end = headers.find('"', fn + 10);
    p.fileName = headers.substr(fn + 10, end - fn - 10);
  }
  const size_t ct = headers.find("Content-Type: ");
  // Takes all that is left of the headers, so Content-Type has to be the last one. Without it the
  // field stays empty.
  if (ct != std::string::npos) p.contentType = headers.substr(ct + 14);
  return p;
}

}  // namespace lienzo::testing
