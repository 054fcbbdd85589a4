// Bitmap resources made into sections of the drawing layer.
#include <cstring>

#include "platform/core/error.h"
#include "resources/resources.h"

namespace lienzo {

namespace {

// Resources are small images; anything larger is damaged data.
constexpr int32_t kMaxSide = 4096;

// Every check in LoadResPicture ends here. It never returns, so the code after a failed check can
// rely on that check.
[[noreturn]] void Invalid() {
  rt::Raise(rt::err::kInvalidPicture);
}

// Little-endian, with no bounds check: the caller must know that at + 1 is inside the data.
uint16_t Read16(std::span<const uint8_t> d, size_t at) {
  return static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
}

uint32_t Read32(std::span<const uint8_t> d, size_t at) {
  return static_cast<uint32_t>(d[at]) | (static_cast<uint32_t>(d[at + 1]) << 8) |
         (static_cast<uint32_t>(d[at + 2]) << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}

}  // namespace

gdi::HBITMAP LoadResPicture(int32_t id) {
  const std::span<const uint8_t> data = ResourceData(id);
  constexpr size_t kFileHeader = 14;
  constexpr size_t kInfoHeader = 40;
  if (data.size() < kFileHeader + kInfoHeader || data[0] != 'B' || data[1] != 'M') Invalid();
  const uint32_t pixelOffset = Read32(data, 10);
  const uint32_t headerSize = Read32(data, 14);
  // The size check above keeps this subtraction from wrapping. A header longer than 40 bytes is
  // accepted: only its first 40 bytes are read, and the colour table is taken to start after its
  // full length.
  if (headerSize < kInfoHeader || headerSize > data.size() - kFileHeader) Invalid();

  gdi::BITMAPINFO info{};
  gdi::BITMAPINFOHEADER& h = info.bmiHeader;
  h.biSize = static_cast<uint32_t>(kInfoHeader);
  h.biWidth = static_cast<int32_t>(Read32(data, 18));
  h.biHeight = static_cast<int32_t>(Read32(data, 22));
  h.biPlanes = Read16(data, 26);
  h.biBitCount = Read16(data, 28);
  h.biCompression = Read32(data, 30);
  h.biClrUsed = Read32(data, 46);
  // A negative height means rows stored top first. Bounding it on both sides also makes its
  // negation below free of overflow.
  if (h.biWidth < 1 || h.biWidth > kMaxSide || h.biHeight == 0 || h.biHeight < -kMaxSide ||
      h.biHeight > kMaxSide || h.biPlanes != 1 || h.biCompression != gdi::BI_RGB)
    Invalid();
  if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8) Invalid();
  const uint32_t maxColours = 1u << h.biBitCount;
  // Zero stands for a full table, so 4 bits per pixel give 16 entries.
  if (h.biClrUsed == 0) h.biClrUsed = maxColours;
  if (h.biClrUsed > maxColours) Invalid();

  const size_t tableAt = kFileHeader + headerSize;
  const size_t tableBytes = size_t{h.biClrUsed} * 4;
  if (tableBytes > data.size() - tableAt) Invalid();
  std::memcpy(info.bmiColors, data.data() + tableAt, tableBytes);

  const size_t rows = static_cast<size_t>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
  // Rows are padded to whole 32-bit units: 17 pixels at 4 bits are 68 bits, which take 3 units or
  // 12 bytes.
  const size_t stride = ((static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  const size_t imageBytes = stride * rows;
  // The size is compared with what is left after the offset, so no sum can wrap.
  if (pixelOffset < tableAt + tableBytes || pixelOffset > data.size() ||
      imageBytes > data.size() - pixelOffset)
    Invalid();
  h.biSizeImage = static_cast<uint32_t>(imageBytes);

  void* bits = nullptr;
  const gdi::HBITMAP bmp = gdi::CreateDIBSection(0, &info, gdi::DIB_RGB_COLORS, &bits, 0, 0);
  if (bmp == 0 || bits == nullptr) {
    // A handle without pixel memory is deleted before raising, or it would leak.
    if (bmp != 0) gdi::DeleteObject(bmp);
    rt::Raise(rt::err::kOutOfMemory);
  }
  // The section's rows have the same order and 32-bit alignment as the file's.
  std::memcpy(bits, data.data() + pixelOffset, imageBytes);
  return bmp;
}

}  // namespace lienzo
