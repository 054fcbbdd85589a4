// POST as the upload sends it: the body byte for byte with its length, the
// caller's header lines, no "Expect: 100-continue", checked by a server that
// echoes what it received and by PHP's own multipart parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/inet/inet_ctrl.h"
#include "tests/platform/inet/inet_test_util.h"
#include "tests/support/sha256.h"
#include "tests/support/test_server.h"

namespace lienzo::inet::testing {
namespace {

using lienzo::testing::Sha256Hex;
using lienzo::testing::TestServer;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every byte value, CR LF pairs and NULs included, and long enough that a
// client would otherwise ask for "100 Continue".
std::string BinaryBody(size_t length) {
  std::string body(length, '\0');
  for (size_t i = 0; i < length; ++i) body[i] = static_cast<char>((i * 7 + i / 256) & 0xff);
  if (length >= 104) body.replace(100, 4, "\r\n\r\n");
  return body;
}

class InetPostTest : public ::testing::Test {
 protected:
  void SetUp() override { lienzo::testing::KeepLoopbackOffProxies(); }
  std::string Post(std::string body, const std::string& headers) {
    ExecutePost(ctrl_, server_.Url("/echo"), std::move(body), headers);
    log_.states.clear();
    EXPECT_TRUE(PumpUntilEnded(log_));
    EXPECT_EQ(log_.Last(), state::kCompleted) << ctrl_.ResponseInfo();
    return ReadBody(ctrl_);
  }

  TestServer server_ = TestServer::Fault();
  InetCtrl ctrl_;
  StateLog log_;
};

TEST_F(InetPostTest, BodyGoesOutByteForByteWithItsLengthAndTheCallersHeader) {
  log_.Attach(ctrl_);
  const std::string header =
      "Content-Type: multipart/form-data; boundary=---------------------------7d72692541442";
  struct Case {
    size_t length;
  } cases[] = {{0}, {1186}, {300000}, {3u << 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string body = BinaryBody(c.length);
    const std::string echo = Post(body, header);
    EXPECT_TRUE(Has(echo, R"("method": "POST")")) << echo;
    EXPECT_TRUE(Has(echo, R"(["Content-Length", ")" + std::to_string(c.length) + R"("])")) << echo;
    EXPECT_TRUE(Has(echo, R"(["Content-Type", "multipart/form-data; boundary=)"
                          R"(---------------------------7d72692541442"])"))
        << echo;
    EXPECT_FALSE(Has(echo, R"("Expect")")) << echo;
    EXPECT_FALSE(Has(echo, R"("Transfer-Encoding")")) << echo;
    EXPECT_TRUE(Has(echo, R"("body_length": )" + std::to_string(c.length))) << echo;
    EXPECT_TRUE(Has(echo, R"("body_sha256": ")" + Sha256Hex(body) + "\"")) << echo;
  }
}

TEST_F(InetPostTest, SeveralHeaderLinesEachArriveAsOneHeader) {
  log_.Attach(ctrl_);
  const std::string echo = Post("x", "X-First: 1\r\nX-Second: two words\r\n");
  EXPECT_TRUE(Has(echo, R"(["X-First", "1"])")) << echo;
  EXPECT_TRUE(Has(echo, R"(["X-Second", "two words"])")) << echo;
  EXPECT_TRUE(Has(echo, R"(["User-Agent", "Lienzo-InetCtrl/0.1"])")) << echo;
}

TEST_F(InetPostTest, TheBodyArgumentIsTakenOverNotCopied) {
  log_.Attach(ctrl_);
  std::vector<rt::Variant> args{rt::Variant(server_.Url("/echo")), rt::Variant("POST"),
                                rt::Variant(std::string(5000, 'b')), rt::Variant("")};
  ctrl_.Invoke(dispid::kExecute, rt::InvokeKind::Method, args);
  EXPECT_TRUE(args[2].isEmpty());
  ASSERT_TRUE(PumpUntilEnded(log_));
  EXPECT_TRUE(Has(ReadBody(ctrl_), R"("body_length": 5000)"));
}

TEST_F(InetPostTest, ARealMultipartParserReceivesTheFile) {
  log_.Attach(ctrl_);
  TestServer php = TestServer::PhpUpload();
  const std::string boundary = "---------------------------7d72692541442";
  const std::string file = BinaryBody(1000);
  std::string body = "--" + boundary + "\r\n" +
                     "Content-Disposition: form-data; name=\"file1\"; filename=\"/tmp/x.jpg\"\r\n" +
                     "Content-Type: image/pjpeg\r\n\r\n" + file + "\r\n--" + boundary + "--";
  ExecutePost(ctrl_, php.Url("/"), body, "Content-Type: multipart/form-data; boundary=" + boundary);
  ASSERT_TRUE(PumpUntilEnded(log_));
  ASSERT_EQ(ctrl_.ResponseCode(), 200) << php.Output();
  const std::string reply = ReadBody(ctrl_);
  EXPECT_TRUE(Has(reply, "parts: 1\n")) << reply;
  EXPECT_TRUE(Has(reply, "full_path: /tmp/x.jpg\n")) << reply;
  EXPECT_TRUE(Has(reply, "type: image/pjpeg\n")) << reply;
  EXPECT_TRUE(Has(reply, "size: 1000\n")) << reply;
  EXPECT_TRUE(Has(reply, "sha256: " + Sha256Hex(file) + "\n")) << reply;
}

}  // namespace
}  // namespace lienzo::inet::testing
