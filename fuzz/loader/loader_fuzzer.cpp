// Any bytes through every decoder: no crash, hang or leak. A failure must be
// the loader's own error, and every drawing object a picture made must be
// gone once the picture is released. The same bytes as a file loaded as
// shown (rows streamed into the average, the file read in pieces) must fail
// with the same error, or show exactly what the whole picture shows.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_access.h"
#include "platform/gdi/gdi_testing.h"
#include "platform/runtime/picture/load_picture.h"
#include "platform/runtime/picture/raster.h"

namespace {

// Touch every pixel, so a raster that is shorter than it claims shows up
// under AddressSanitizer here rather than later in the copy step.
uint32_t Checksum(const lienzo::ole::PicturePtr& pic) {
  using namespace lienzo;
  gdi::PixelView view;
  if (pic->Type() != ole::PICTYPE_BITMAP || !gdi::AccessPixels(pic->Handle(), &view)) return 0;
  uint32_t sum = 0;
  for (int32_t y = 0; y < view.height; ++y) {
    const uint8_t* row = view.top + ptrdiff_t{view.stride} * y;
    for (int32_t x = 0; x < view.width * 4; ++x) sum = sum * 31 + row[x];
  }
  return sum;
}

// The picture copied to w x h in HALFTONE, as the control shows it.
std::vector<uint8_t> Shown(const lienzo::ole::PicturePtr& pic, int32_t w, int32_t h) {
  using namespace lienzo;
  std::vector<uint8_t> bytes;
  gdi::BITMAP bm{};
  if (pic->Type() != ole::PICTYPE_BITMAP ||
      gdi::GetObjectA(pic->Handle(), sizeof bm, &bm) != sizeof bm)
    return bytes;
  const gdi::HDC src = gdi::CreateCompatibleDC(0);
  const gdi::HDC dst = gdi::CreateCompatibleDC(0);
  const gdi::HBITMAP out = gdi::CreateCompatibleBitmap(0, w, h);
  const gdi::HGDIOBJ oldSrc = gdi::SelectObject(src, pic->Handle());
  const gdi::HGDIOBJ oldDst = gdi::SelectObject(dst, out);
  gdi::SetStretchBltMode(dst, gdi::HALFTONE);
  gdi::PixelView view;
  if (oldSrc != 0 && oldDst != 0 &&
      gdi::StretchBlt(dst, 0, 0, w, h, src, 0, 0, bm.bmWidth, bm.bmHeight, gdi::SRCCOPY) != 0 &&
      gdi::AccessPixels(out, &view)) {
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = view.top + ptrdiff_t{view.stride} * y;
      bytes.insert(bytes.end(), row, row + 4 * ptrdiff_t{w});
    }
  }
  gdi::SelectObject(src, oldSrc);
  gdi::SelectObject(dst, oldDst);
  gdi::DeleteObject(out);
  gdi::DeleteDC(src);
  gdi::DeleteDC(dst);
  return bytes;
}

// The bytes as a file in memory, for the loader's file paths.
class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, size_t size) : fd_(memfd_create("fuzz-picture", MFD_CLOEXEC)) {
    size_t done = 0;
    while (fd_ >= 0 && done < size) {
      const ssize_t n = ::write(fd_, data + done, size - done);
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
  }
  ~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  bool ok() const { return fd_ >= 0; }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // 4 megapixels: big enough for every decoder path, small enough that a
  // forged giant does not turn each run into a second-long allocation.
  lienzo::rt::picture::SetMaxPixelsForFuzzing(int64_t{1} << 22);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lienzo;
  const int32_t before = gdi::testing::LiveObjectsTotal();
  int32_t wholeError = 0;
  ole::PicturePtr whole;
  try {
    whole = rt::LoadPicture(rt::PictureSource::Memory(data, size));
    if (!whole || (whole->Type() != ole::PICTYPE_NONE && whole->Handle() == 0)) {
      std::fprintf(stderr, "a picture without its handle\n");
      std::abort();
    }
    volatile uint32_t sink = Checksum(whole);
    (void)sink;
  } catch (const rt::Error& e) {
    if (e.number() != rt::err::kInvalidPicture && e.number() != rt::err::kOutOfMemory) {
      std::fprintf(stderr, "unexpected error %d\n", e.number());
      std::abort();
    }
    wholeError = e.number();
  }
  // A shown size from the last byte: 1 to 16 by 1 to 16.
  const MemoryFile file(data, size);
  if (size > 0 && file.ok()) {
    const int32_t w = 1 + (data[size - 1] & 15), h = 1 + (data[size - 1] >> 4);
    int32_t shownError = 0;
    // Only these stream; JPEG and WebP decode smaller for a shown size, so
    // they show close to the whole picture, not the same.
    const bool streams = (size >= 4 && std::memcmp(data, "\x89PNG", 4) == 0) ||
                         (size >= 4 && std::memcmp(data, "GIF8", 4) == 0) ||
                         (size >= 2 && data[0] == 'B' && data[1] == 'M');
    try {
      const ole::PicturePtr shown = rt::LoadPicture(file.path(), {w, h, true});
      if (streams && whole && Shown(shown, w, h) != Shown(whole, w, h)) {
        std::fprintf(stderr, "the streamed picture shows other pixels\n");
        std::abort();
      }
    } catch (const rt::Error& e) {
      shownError = e.number();
    }
    if (streams ? shownError != wholeError
                : shownError != 0 && shownError != rt::err::kInvalidPicture &&
                      shownError != rt::err::kOutOfMemory) {
      std::fprintf(stderr, "error %d as shown, %d whole\n", shownError, wholeError);
      std::abort();
    }
  }
  whole = ole::PicturePtr();
  if (gdi::testing::LiveObjectsTotal() != before) {
    std::fprintf(stderr, "drawing objects leaked: %d before, %d after\n", before,
                 gdi::testing::LiveObjectsTotal());
    std::abort();
  }
  return 0;
}
