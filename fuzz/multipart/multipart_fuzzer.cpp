// The upload's body builder: any path and any file content give a body that a
// multipart parser reads back as exactly one part holding the content
// unchanged. The body sent from a file (FileBody, which searches for the
// delimiter piece by piece and hands the bytes out as they are read) must be
// the same as the one built from the bytes in memory.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "control/multipart_body.h"
#include "platform/core/error.h"
#include "tests/support/multipart_oracle.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "multipart body: %s\n", what);
  std::abort();
}

// The body's layout, checked field by field.
void Check(std::string_view path, std::string_view content, const std::string& body,
           const std::string& boundary) {
  using namespace lienzo::multipart;
  if (boundary.size() != kBoundary.size() || boundary.compare(0, 27, std::string(27, '-')) != 0)
    Fail("boundary of another shape");
  const std::string escaped = EscapeFileName(path);
  if (escaped.find_first_of("\"\r\n") != std::string::npos) Fail("path not escaped");
  if (body.size() != 178 + escaped.size() + content.size()) Fail("length");
  const std::string delimiter = "--" + boundary;
  const std::string head = delimiter + "\r\nContent-Disposition: form-data; name=\"file1\"; " +
                           "filename=\"" + escaped + "\"\r\nContent-Type: image/pjpeg\r\n\r\n";
  if (body.compare(0, head.size(), head) != 0) Fail("part header");
  if (body.compare(head.size(), content.size(), content) != 0) Fail("content changed");
  if (body.compare(head.size() + content.size(), std::string::npos, "\r\n" + delimiter + "--") != 0)
    Fail("closing delimiter");
  // After the part's header (the path may hold anything, but never a line
  // end before it) the only delimiter is the closing one.
  if (body.find(delimiter, head.size()) != body.size() - delimiter.size() - 2)
    Fail("a delimiter inside the content");
  if (ChooseBoundary(content) != boundary) Fail("boundary depends on more than the content");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lienzo;
  if (size < 1) return 0;
  // First byte: the path's length; then the path, then the file's content.
  const size_t pathLength = std::min<size_t>(data[0], size - 1);
  const std::string_view path(reinterpret_cast<const char*>(data + 1), pathLength);
  const std::string_view content(reinterpret_cast<const char*>(data + 1 + pathLength),
                                 size - 1 - pathLength);
  std::string boundary;
  const std::string body = testing::BuildBody(path, content, &boundary);
  Check(path, content, body, boundary);
  if (multipart::RequestHeader(boundary) !=
      "Content-Type: multipart/form-data; boundary=" + boundary)
    Fail("request header");

  // The same content from a file.
  const int fd = ::memfd_create("upload", MFD_CLOEXEC);
  if (fd < 0) return 0;
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n <= 0) Fail("memfd write");
    done += static_cast<size_t>(n);
  }
  const std::string file = "/proc/self/fd/" + std::to_string(fd);
  try {
    const auto upload = multipart::FileBody::Open(file, file, multipart::kContentType);
    std::string sent;
    std::string why;
    char piece[4096];
    for (size_t n; (n = upload->Read(piece, sizeof piece, &why)) != 0;) {
      if (n == lienzo::inet::BodySource::kFailed) Fail("the file's body could not be read");
      sent.append(piece, n);
    }
    std::string fileBoundary;
    if (sent != testing::BuildBody(file, content, &fileBoundary) || sent.size() != upload->size())
      Fail("the file's body differs from the bytes' body");
    if (upload->header() != multipart::RequestHeader(fileBoundary)) Fail("file request header");
  } catch (const rt::Error& e) {
    std::fprintf(stderr, "reading the file failed: %d %s\n", e.number(), e.description().c_str());
    std::abort();
  }
  ::close(fd);
  return 0;
}
