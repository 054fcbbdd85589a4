#pragma once
// A picture file opened once and read in two steps: its first bytes, which
// are enough to tell whether any decoder wants it, and then, only for a file
// that one does, the whole of it. A file that is no picture therefore costs
// one small read whatever its size. No temporary file is made.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/core/unique_fd.h"

namespace lienzo::rt::picture {

// A file larger than this cannot hold a picture within the pixel bound
// (2^28 pixels of 32-bit BMP plus headers); it is refused with 7 unread.
inline constexpr int64_t kMaxPictureFileBytes = (int64_t{1} << 30) + (int64_t{1} << 20);

// How much of the file Head() holds: more than any format's signature and
// fixed header fields that the sniffs look at (the longest, a placeable
// metafile header followed by the metafile header, is 40 bytes).
inline constexpr size_t kPictureHeadBytes = 64;

// The bytes of a whole file, not initialised before they are read.
struct PictureBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};

// Move-only; the descriptor is closed with it.
class PictureFile {
 public:
  // Opens `fileName` and reads its head. 53 when nothing is at the path (or a
  // folder on the way is missing), 75 for a folder, a device, a pipe or a
  // file that cannot be opened or read, 7 for a file over
  // kMaxPictureFileBytes. With `followSymlinks` false, a symlink at the
  // path itself is refused with 75 rather than followed. Each of these
  // errors names the file, with the system's reason where it has one.
  explicit PictureFile(const std::string& fileName, bool followSymlinks = true);
  PictureFile(PictureFile&&) noexcept = default;
  PictureFile& operator=(PictureFile&&) noexcept = default;

  // The first min(size, kPictureHeadBytes) bytes.
  std::span<const uint8_t> Head() const { return {head_, headSize_}; }
  // The size the file had when it was opened.
  uint64_t size() const { return size_; }

  // The whole file: the head and what follows it. A file that shrank since
  // it was opened gives what it still holds; 75 when a read fails.
  PictureBytes ReadWhole();
  // The file in pieces instead, from its first byte on: up to `n` more bytes
  // into `out`, 0 at the end (the size it had when opened, or less when it
  // shrank since); 75 when a read fails. Not to be mixed with ReadWhole.
  size_t Read(uint8_t* out, size_t n);
  // Up to `n` bytes from `offset` into `out`, wherever Read stands (which it
  // leaves there); fewer only at the end; 75 when a read fails.
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t n);

 private:
  UniqueFd fd_;
  uint64_t size_ = 0;
  uint8_t head_[kPictureHeadBytes] = {};
  size_t headSize_ = 0;
  uint64_t taken_ = 0;  // bytes Read has given
};

}  // namespace lienzo::rt::picture
