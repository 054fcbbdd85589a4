/*
 * Picks a format from a file name, encodes the snapshot and puts the result on disk.
 * EncodeSnapshot checks the dimensions on behalf of the encoders, which rely on them. SaveSnapshot
 * has all bytes ready before it creates a file, writes them beside the target and renames that
 * file over it. If a step in between throws, PendingFile deletes the unfinished file.
 */
#include "hosts/common/snapshot_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "hosts/common/snapshot_codecs.h"
#include "platform/core/ascii.h"
#include "platform/core/error.h"
#include "platform/core/unique_fd.h"

namespace lienzo::hosts {
namespace {

std::string Extension(const std::string& name) {
  // A dot before the last slash belongs to a folder, so "a.b/c" has no extension, while
  // "a/b.tar.png" gives "png".
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return name.substr(dot + 1);
}

[[noreturn]] void CannotWrite(const std::string& path, const std::string& why) {
  throw rt::Error(rt::err::kPathAccess,
                  "Path/File access error: cannot write " + path + " (" + why + ")");
}

// The new file beside the target, removed unless it was renamed into place.
class PendingFile {
 public:
  explicit PendingFile(std::string path) : path_(std::move(path)) {}
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }
  // To be called only after the rename; the emptied path tells the destructor that there is
  // nothing left to remove.
  void Kept() { path_.clear(); }

 private:
  std::string path_;
};

}  // namespace

std::optional<SnapshotFormat> SnapshotFormatFor(const std::string& name) {
  if (name == "-") return SnapshotFormat::Png;
  const std::string ext = Extension(name);
  if (rt::EqualsNoCase(ext, "png")) return SnapshotFormat::Png;
  if (rt::EqualsNoCase(ext, "jpg") || rt::EqualsNoCase(ext, "jpeg")) return SnapshotFormat::Jpeg;
  if (rt::EqualsNoCase(ext, "bmp")) return SnapshotFormat::Bmp;
  if (rt::EqualsNoCase(ext, "webp")) return SnapshotFormat::Webp;
  return std::nullopt;
}

std::string EncodeSnapshot(const rt::Snapshot& shot, SnapshotFormat format) {
  // The signs are tested first because a negative size wraps when cast to size_t: -1 x -1 would
  // multiply to 1 and match a snapshot of one pixel.
  if (shot.width <= 0 || shot.height <= 0 ||
      shot.pixels.size() != static_cast<size_t>(shot.width) * static_cast<size_t>(shot.height)) {
    throw rt::Error(rt::err::kInvalidCall,
                    "Invalid procedure call or argument: the control shows "
                    "nothing (" +
                        std::to_string(shot.width) + " x " + std::to_string(shot.height) +
                        " pixels)");
  }
  switch (format) {
    case SnapshotFormat::Png:
      return codecs::EncodePng(shot);
    case SnapshotFormat::Jpeg:
      return codecs::EncodeJpeg(shot, 92);
    case SnapshotFormat::Bmp:
      return codecs::EncodeBmp(shot);
    case SnapshotFormat::Webp:
      return codecs::EncodeWebpLossless(shot);
  }
  // Reached only with a value outside the enumeration.
  throw rt::Error(rt::err::kInvalidCall, "Invalid procedure call or argument");
}

void SaveSnapshot(const std::string& path, const rt::Snapshot& shot, SnapshotFormat format) {
  const std::string bytes = EncodeSnapshot(shot, format);
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  // The same folder means the same file system, which rename requires. "a/b.png" gives
  // "a/.lienzo-XXXXXX", and a bare "b.png" gives "./.lienzo-XXXXXX".
  std::string name = (slash == std::string::npos ? std::string("./") : folder) + ".lienzo-XXXXXX";
  // mkostemp replaces the X's inside `name` itself, so PendingFile may take the name only after
  // this call has succeeded.
  rt::UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd) CannotWrite(path, std::strerror(errno));
  PendingFile pending(name);
  // mkostemp makes the file 0600; a saved picture is an ordinary file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd.get(), 0666 & ~mask);
  const rt::IoResult put = rt::WriteFully(
      fd.get(), std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (!put.ok()) CannotWrite(path, std::strerror(put.error));
  // Closed by hand because a file system may report a failed write only here, and the old target
  // must not be replaced in that case.
  if (const int e = fd.Close(); e != 0) CannotWrite(path, std::strerror(e));
  // Replaces an existing target in one step; if it fails, the target stays as it was and the new
  // file is removed.
  if (::rename(pending.path().c_str(), path.c_str()) != 0) CannotWrite(path, std::strerror(errno));
  pending.Kept();
}

}  // namespace lienzo::hosts
