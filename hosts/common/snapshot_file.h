#pragma once
// Saving what the control shows (rt::Snapshot, 0x00RRGGBB, top row first) in
// the format a file name asks for by its extension.
#include <optional>
#include <string>

#include "lienzo/snapshot.h"

namespace lienzo::hosts {

enum class SnapshotFormat { Png, Jpeg, Bmp, Webp };

// .png, .jpg, .jpeg, .bmp, .webp in any letter case, and "-" (standard
// output) as PNG; nullopt for every other name, so that nothing is written
// in one format under the name of another.
std::optional<SnapshotFormat> SnapshotFormatFor(const std::string& name);

// The file's bytes: PNG 8-bit RGB; JPEG quality 92 with full-resolution
// colour; BMP 24-bit; WebP lossless. Pixels are kept exactly except in JPEG.
// Throws rt::Error 5 when the snapshot holds no pixel, 7 when memory runs out.
std::string EncodeSnapshot(const rt::Snapshot& shot, SnapshotFormat format);

// Encodes and writes `path` through a new file in the same folder renamed
// over it, so a failed save leaves no part of a picture behind. Throws
// rt::Error 75 naming the file and the system's reason when it cannot be
// written.
void SaveSnapshot(const std::string& path, const rt::Snapshot& shot, SnapshotFormat format);

}  // namespace lienzo::hosts
