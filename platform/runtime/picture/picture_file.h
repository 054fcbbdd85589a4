#pragma once
// Reads a picture file whole, with one open and no temporary file.
#include <cstdint>
#include <string>
#include <vector>

namespace lienzo::rt::picture {

// A file larger than this cannot hold a picture within the pixel bound
// (2^28 pixels of 32-bit BMP plus headers); it is refused with 7 unread.
inline constexpr int64_t kMaxPictureFileBytes = (int64_t{1} << 30) + (int64_t{1} << 20);

// 53 when nothing is at the path (or a folder on the way is missing), 75 for
// a folder, a device, a pipe or a file that cannot be opened or read.
std::vector<uint8_t> ReadPictureFile(const std::string& fileName);

}  // namespace lienzo::rt::picture
