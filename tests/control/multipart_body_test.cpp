// The upload's body, byte for byte: its layout and length, the file name's
// escaping, and the boundary that never occurs in the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "control/multipart_body.h"
#include "platform/core/error.h"
#include "tests/support/multipart_oracle.h"
#include "tests/support/temp_dir.h"

namespace lienzo::testing {
namespace {

const std::string kDelimiter = "-----------------------------7d72692541442";

size_t LeadingHyphens(std::string_view s) {
  return s.find_first_not_of('-');
}

TEST(MultipartBody, LaysOutDelimiterHeadersFileAndCloseExactly) {
  std::string boundary;
  const std::string body = testing::BuildBody("/tmp/a b.jpg", std::string("x\0y", 3), &boundary);
  const std::string expected =
      kDelimiter +
      "\r\n"
      "Content-Disposition: form-data; name=\"file1\"; filename=\"/tmp/a b.jpg\"\r\n"
      "Content-Type: image/pjpeg\r\n\r\n" +
      std::string("x\0y", 3) + "\r\n" + kDelimiter + "--";
  EXPECT_EQ(body, expected);
  EXPECT_EQ(boundary, "---------------------------7d72692541442");
  EXPECT_EQ(multipart::RequestHeader(boundary),
            "Content-Type: multipart/form-data; boundary=---------------------------7d72692541442");
}

TEST(MultipartBody, LengthIs178PlusPathPlusFile) {
  const struct {
    std::string path;
    size_t fileBytes;
    size_t length;
  } cases[] = {{"12345678", 1000, 1186},
               {"/x/empty.jpg", 0, 178 + 12},
               {"", 0, 178},
               {"caf\xc3\xa9.jpg", 5, 178 + 9 + 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string content(c.fileBytes, '\x7f');
    EXPECT_EQ(testing::BuildBody(c.path, content, nullptr).size(), c.length);
  }
  // A file of 0 bytes: the blank line after the part's headers meets the final CR LF.
  const std::string empty = testing::BuildBody("p", "", nullptr);
  EXPECT_NE(empty.find("image/pjpeg\r\n\r\n\r\n--"), std::string::npos);
}

TEST(MultipartBody, HeaderBoundaryHas27HyphensAndDelimiterLines29) {
  std::string boundary;
  const std::string body = testing::BuildBody("f", "data", &boundary);
  const std::string header = multipart::RequestHeader(boundary);
  const std::string afterEquals = header.substr(header.find('=') + 1);
  EXPECT_EQ(LeadingHyphens(afterEquals), 27u);
  EXPECT_EQ(LeadingHyphens(body), 29u);
  const size_t closing = body.rfind("\r\n") + 2;
  EXPECT_EQ(LeadingHyphens(std::string_view(body).substr(closing)), 29u);
  EXPECT_EQ(body.size() - closing, 44u);
}

TEST(MultipartBody, QuotationMarksAndLineEndsInThePathAreEscaped) {
  const struct {
    std::string path;
    std::string sent;
  } cases[] = {{"a\"b.jpg", "a%22b.jpg"},
               {"x\r\nContent-Type: text/html", "x%0D%0AContent-Type: text/html"},
               {"\"\n\r", "%22%0A%0D"},
               {"plain 100%.jpg", "plain 100%.jpg"}};
  for (const auto& c : cases) {
    EXPECT_EQ(multipart::EscapeFileName(c.path), c.sent);
    const std::string body = testing::BuildBody(c.path, "z", nullptr);
    EXPECT_NE(body.find("filename=\"" + c.sent + "\"\r\n"), std::string::npos);
    EXPECT_EQ(body.size(), 178 + c.sent.size() + 1);
    // Exactly the two header lines of the part, whatever the path held.
    const std::string head = body.substr(0, body.find("\r\n\r\n"));
    EXPECT_EQ(std::count(head.begin(), head.end(), '\n'), 2);
  }
}

TEST(MultipartBody, FileHoldingTheDelimiterGetsAnotherBoundary) {
  const std::string content = "before\r\n" + kDelimiter + "\r\nafter";
  std::string boundary;
  const std::string body = testing::BuildBody("f.jpg", content, &boundary);
  EXPECT_NE(boundary, "---------------------------7d72692541442");
  EXPECT_EQ(boundary.size(), 40u);
  EXPECT_EQ(LeadingHyphens(boundary), 27u);
  EXPECT_EQ(content.find("--" + boundary), std::string::npos);
  EXPECT_EQ(body.size(), 178 + 5 + content.size());
  EXPECT_EQ(body.substr(0, 42), "--" + boundary);
  EXPECT_EQ(body.substr(body.size() - 44), "--" + boundary + "--");
  EXPECT_NE(body.find(content), std::string::npos) << "the bytes go out unchanged";
  // The same bytes always get the same boundary; holding that one too moves on.
  EXPECT_EQ(multipart::ChooseBoundary(content), boundary);
  const std::string both = content + "--" + boundary;
  const std::string third = multipart::ChooseBoundary(both);
  EXPECT_EQ(both.find("--" + third), std::string::npos);
  EXPECT_EQ(third.size(), 40u);
  // A boundary without its two leading hyphens is no delimiter: no change.
  EXPECT_EQ(multipart::ChooseBoundary(kDelimiter.substr(2)),
            "---------------------------7d72692541442");
}

TEST(MultipartBody, TheDelimiterIsFoundWhereverItStarts) {
  // Every starting place of contents of a few lengths, so that each edge of
  // the search's split of the content is crossed; one byte less of the
  // delimiter at the same place is no delimiter.
  for (const size_t length :
       {kDelimiter.size(), kDelimiter.size() + 1, size_t{173}, size_t{4099}}) {
    for (size_t at = 0; at + kDelimiter.size() <= length; ++at) {
      std::string content(length, '-');
      content.replace(at, kDelimiter.size(), kDelimiter);
      ASSERT_NE(multipart::ChooseBoundary(content), multipart::kBoundary)
          << "length " << length << ", at " << at;
      content[at + kDelimiter.size() - 1] = 'x';
      ASSERT_EQ(multipart::ChooseBoundary(content), multipart::kBoundary)
          << "length " << length << ", at " << at;
    }
  }
}

// Everything a file body hands out, in pieces of `piece` bytes.
std::string ReadAll(multipart::FileBody& body, size_t piece) {
  std::string out;
  std::string why;
  std::vector<char> buffer(piece);
  for (;;) {
    const size_t n = body.Read(buffer.data(), buffer.size(), &why);
    if (n == inet::BodySource::kFailed) return "failed: " + why;
    if (n == 0) return out;
    out.append(buffer.data(), n);
  }
}

TEST(MultipartBody, FileBodySendsWhatBuildBodyLaysOut) {
  TempDir dir;
  const std::string path = dir.File("photo.jpg");
  std::string bytes(3 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7) % 256);
  WriteFileBytes(path, bytes);
  {
    const auto body = multipart::FileBody::Open(path, path, multipart::kContentType);
    const std::string expected = testing::BuildBody(path, bytes, nullptr);
    EXPECT_EQ(body->size(), expected.size());
    EXPECT_EQ(ReadAll(*body, 65536), expected);
    EXPECT_EQ(body->header(), multipart::RequestHeader(multipart::kBoundary));
    // A redirect that sends the body again gets all of it again.
    ASSERT_TRUE(body->Rewind());
    EXPECT_EQ(ReadAll(*body, 1000), expected);
  }

  WriteFileBytes(path, "x" + kDelimiter);
  const auto clash = multipart::FileBody::Open(path, path, multipart::kContentType);
  EXPECT_EQ(clash->boundary(), multipart::ChooseBoundary("x" + kDelimiter));
  EXPECT_EQ(clash->header(), multipart::RequestHeader(clash->boundary()));
  EXPECT_EQ(ReadAll(*clash, 7), testing::BuildBody(path, "x" + kDelimiter, nullptr));

  // In a file of several read pieces, a delimiter anywhere switches the
  // boundary, one cut short does not; the bytes go out unchanged either way.
  const struct {
    const char* name;
    size_t at;
    size_t keep;  // bytes of the delimiter written
  } placements[] = {
      {"at the start", 0, kDelimiter.size()},
      {"across the first 256 KiB", (size_t{256} << 10) - 20, kDelimiter.size()},
      {"across the first MiB", (size_t{1} << 20) - 1, kDelimiter.size()},
      {"at the end", bytes.size() - kDelimiter.size(), kDelimiter.size()},
      {"cut short at the end", bytes.size() - kDelimiter.size() + 1, kDelimiter.size() - 1},
  };
  for (const auto& p : placements) {
    SCOPED_TRACE(p.name);
    std::string holding = bytes;
    holding.replace(p.at, p.keep, kDelimiter.substr(0, p.keep));
    WriteFileBytes(path, holding);
    const auto read = multipart::FileBody::Open(path, "shown.jpg", "image/png");
    std::string boundary;
    const std::string expected = testing::BuildBody("shown.jpg", holding, &boundary);
    EXPECT_EQ(ReadAll(*read, 300000),
              std::string(expected).replace(expected.find("image/pjpeg"), 11, "image/png"));
    EXPECT_EQ(read->boundary(), boundary);
    EXPECT_EQ(boundary != multipart::kBoundary, p.keep == kDelimiter.size());
  }

  try {
    (void)multipart::FileBody::Open(dir.File("missing.jpg"), "m.jpg", multipart::kContentType);
    ADD_FAILURE() << "opened a file that is not there";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.number(), 53);
  }
}

}  // namespace
}  // namespace lienzo::testing
