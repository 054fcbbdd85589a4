#pragma once
// The whole body of an upload in memory, written out from the layout that
// control/multipart_body.h documents: what the streamed FileBody must send
// byte for byte, for the tests and the fuzz target to hold it against.
#include <string>
#include <string_view>

#include "control/multipart_body.h"

namespace lienzo::testing {

// The body for `content` sent under the name `path`; `boundary` receives the
// boundary chosen.
inline std::string BuildBody(std::string_view path, std::string_view content,
                             std::string* boundary) {
  const std::string chosen = multipart::ChooseBoundary(content);
  std::string body;
  body.append("--").append(chosen).append("\r\n");
  body.append("Content-Disposition: form-data; name=\"")
      .append(multipart::kFieldName)
      .append("\"; filename=\"")
      .append(multipart::EscapeFileName(path))
      .append("\"\r\n");
  body.append("Content-Type: ").append(multipart::kContentType).append("\r\n\r\n");
  body.append(content);
  body.append("\r\n--").append(chosen).append("--");
  if (boundary) *boundary = chosen;
  return body;
}

}  // namespace lienzo::testing
