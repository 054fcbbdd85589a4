#pragma once
// The body of an upload: one multipart/form-data part named "file1" holding a
// file's bytes unchanged, laid out byte for byte as the receiving servers
// have always parsed it:
//
//   --<boundary> CR LF
//   Content-Disposition: form-data; name="file1"; filename="<path>" CR LF
//   Content-Type: image/pjpeg CR LF CR LF
//   <the file's bytes> CR LF
//   --<boundary>--
//
// 178 + n + m bytes for a path of n bytes (UTF-8, after escaping) and a file
// of m bytes.
//
// Decisions:
// - The path is written as browsers write a file name: a quotation mark, CR
//   and LF become %22, %0D and %0A, so a path can never end the quoted value
//   or start a header line of its own. Every other byte goes out as it is.
// - The boundary is the fixed one, unless the file's bytes contain its
//   delimiter line: then another boundary of the same length (so the length
//   above still holds) that the bytes do not contain is used, and the request
//   header names it. The replacement is derived from the bytes themselves, so
//   the same file always gets the same one.
// - An upload sends the file from disk (FileBody): it is read once through
//   to choose the boundary, then read again while it is sent, so only a few
//   pieces of it are ever in memory. If the file's length or modification time
//   changes in between, the request is abandoned rather than send a body whose
//   length disagrees with its header.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/file_access.h"
#include "platform/inet/body_source.h"

namespace lienzo::multipart {

inline constexpr std::string_view kBoundary = "---------------------------7d72692541442";
inline constexpr std::string_view kFieldName = "file1";
inline constexpr std::string_view kContentType = "image/pjpeg";

// `path` as the filename parameter of the part's Content-Disposition carries
// it (without the quotation marks around it).
std::string EscapeFileName(std::string_view path);

// kBoundary, or when `content` contains "--" + kBoundary, another boundary of
// the same length whose delimiter `content` does not contain.
std::string ChooseBoundary(std::string_view content);

// "Content-Type: multipart/form-data; boundary=<boundary>", no line end.
std::string RequestHeader(std::string_view boundary);

// The body for the file at `path`, sent under the name `fileName` with
// `contentType` in place of kContentType, read from the file as it is sent.
// Open reads the file once through (a piece at a time) to choose the
// boundary; errors of the file (53, 75, 57 ...) pass on, and a file that
// changes during that read fails with 75. With `followSymlinks` false (the
// control's own download file) a symlink at `path` is refused (75); a FIFO or
// device is always refused (75).
class FileBody final : public inet::BodySource {
 public:
  static std::unique_ptr<FileBody> Open(const std::string& path, std::string_view fileName,
                                        std::string_view contentType, bool followSymlinks = true);

  // "Content-Type: multipart/form-data; boundary=<boundary>" for the body.
  const std::string& header() const { return header_; }
  const std::string& boundary() const { return boundary_; }

  uint64_t size() const override { return size_; }
  // Fails (kFailed) once the file's length or modification time differs from
  // what Open found, or it cannot be read as far as it was.
  size_t Read(char* out, size_t capacity, std::string* why) override;
  bool Rewind() override;

 private:
  FileBody() = default;
  bool Unchanged(std::string* why) const;

  rt::BinaryFile file_;
  rt::BinaryFile::Stamp stamp_;
  std::string boundary_;
  std::string header_;
  std::string prefix_;
  std::string suffix_;
  uint64_t length_ = 0;  // of the file
  uint64_t size_ = 0;    // of the whole body
  uint64_t at_ = 0;      // bytes of the body handed out
};

}  // namespace lienzo::multipart
