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
// - The file is read straight into the body, which is allocated once at its
//   final size: its bytes are held once, inside the body, and never copied
//   from a buffer. The search for the delimiter runs over them in place.
#include <cstddef>
#include <string>
#include <string_view>

namespace lienzo::multipart {

inline constexpr std::string_view kBoundary = "---------------------------7d72692541442";
inline constexpr std::string_view kFieldName = "file1";
inline constexpr std::string_view kContentType = "image/pjpeg";

// `path` as field 6 carries it (without the quotation marks around it).
std::string EscapeFileName(std::string_view path);

// kBoundary, or when `content` contains "--" + kBoundary, another boundary of
// the same length whose delimiter `content` does not contain.
std::string ChooseBoundary(std::string_view content);

// "Content-Type: multipart/form-data; boundary=<boundary>", no line end.
std::string RequestHeader(std::string_view boundary);

// The body for `content` (the file's bytes) sent under the name `path`;
// `boundary` receives the boundary chosen.
std::string BuildBody(std::string_view path, std::string_view content, std::string* boundary);

// The whole file at `path`, read into a body as above (the file is the only
// copy of its bytes that the upload holds), sent under the name `fileName`
// with `contentType` in place of kContentType. Errors of the file (53, 75,
// 57 ...) pass on.
struct Upload {
  std::string body;
  std::string header;
};
// With `followSymlinks` false (the control's own download file) a symlink at
// `path` is refused (75); a FIFO or device is always refused (75).
Upload ReadFileIntoBody(const std::string& path, std::string_view fileName,
                        std::string_view contentType, bool followSymlinks = true);
// The file sent under its own path, as upload() sends it.
inline Upload ReadFileIntoBody(const std::string& path) {
  return ReadFileIntoBody(path, path, kContentType);
}

}  // namespace lienzo::multipart
