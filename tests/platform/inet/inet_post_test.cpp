// POST as the upload sends it: the body byte for byte with its length, the
// caller's header lines, no "Expect: 100-continue", checked by a server that
// echoes what it received and by PHP's own multipart parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lienzo/message_loop.h"
#include "platform/inet/body_source.h"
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
  // The factor 7 is odd, so each run of 256 bytes holds every value once, and i / 256 shifts the
  // next run by one: byte 0 is 0 and byte 256 is 1. A block sent twice or out of place therefore
  // changes the digest.
  for (size_t i = 0; i < length; ++i) body[i] = static_cast<char>((i * 7 + i / 256) & 0xff);
  // The replaced range ends at byte 104, so a shorter body is left alone; replace would throw if
  // 100 lay past its end.
  if (length >= 104) body.replace(100, 4, "\r\n\r\n");
  return body;
}

class InetPostTest : public ::testing::Test {
 protected:
  void SetUp() override { lienzo::testing::KeepLoopbackOffProxies(); }
  // Sends one body and returns the server's echo. The caller must have attached log_ to ctrl_
  // first, or the wait below never sees an end.
  std::string Post(std::string body, const std::string& headers) {
    ExecutePost(ctrl_, server_.Url("/echo"), std::move(body), headers);
    // Clearing drops the end state of the previous request, which would otherwise stop the wait at
    // once. It can follow the start because the new request's end arrives only while the loop is
    // pumped.
    log_.states.clear();
    EXPECT_TRUE(PumpUntilEnded(log_));
    EXPECT_EQ(log_.Last(), state::kCompleted) << ctrl_.ResponseInfo();
    return ReadBody(ctrl_);
  }

  // Declared first, so destroyed last: the server outlives the control that talks to it.
  TestServer server_ = TestServer::Fault();
  InetCtrl ctrl_;
  StateLog log_;
};

TEST_F(InetPostTest, BodyGoesOutByteForByteWithItsLengthAndTheCallersHeader) {
  log_.Attach(ctrl_);
  const std::string header =
      "Content-Type: multipart/form-data; boundary=---------------------------7d72692541442";
  // The empty body must still announce its length as 0. The largest is 3145728 bytes, more than
  // fits in one read or write.
  struct Case {
    size_t length;
  } cases[] = {{0}, {1186}, {300000}, {3u << 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string body = BinaryBody(c.length);
    // The header goes in without a closing CR LF here, while the next test ends its last line with
    // one; both forms have to work.
    const std::string echo = Post(body, header);
    EXPECT_TRUE(Has(echo, R"("method": "POST")")) << echo;
    EXPECT_TRUE(Has(echo, R"(["Content-Length", ")" + std::to_string(c.length) + R"("])")) << echo;
    EXPECT_TRUE(Has(echo, R"(["Content-Type", "multipart/form-data; boundary=)"
                          R"(---------------------------7d72692541442"])"))
        << echo;
    EXPECT_FALSE(Has(echo, R"("Expect")")) << echo;
    // No Transfer-Encoding means the body went out under its Content-Length and not in chunks.
    EXPECT_FALSE(Has(echo, R"("Transfer-Encoding")")) << echo;
    EXPECT_TRUE(Has(echo, R"("body_length": )" + std::to_string(c.length))) << echo;
    // The echo carries a length and a digest in place of the body, so the digest is what proves
    // the bytes and their order.
    EXPECT_TRUE(Has(echo, R"("body_sha256": ")" + Sha256Hex(body) + "\"")) << echo;
  }
}

TEST_F(InetPostTest, SeveralHeaderLinesEachArriveAsOneHeader) {
  log_.Attach(ctrl_);
  const std::string echo = Post("x", "X-First: 1\r\nX-Second: two words\r\n");
  EXPECT_TRUE(Has(echo, R"(["X-First", "1"])")) << echo;
  EXPECT_TRUE(Has(echo, R"(["X-Second", "two words"])")) << echo;
  // The caller's lines are added to the control's own headers and do not replace them.
  EXPECT_TRUE(Has(echo, R"(["User-Agent", "Lienzo-InetCtrl/0.1"])")) << echo;
}

TEST_F(InetPostTest, TheBodyArgumentIsTakenOverNotCopied) {
  log_.Attach(ctrl_);
  std::vector<rt::Variant> args{rt::Variant(server_.Url("/echo")), rt::Variant("POST"),
                                rt::Variant(std::string(5000, 'b')), rt::Variant("")};
  ctrl_.Invoke(dispid::kExecute, rt::InvokeKind::Method, args);
  // Checked before the loop is pumped: the text has left the argument as soon as Invoke returns,
  // so the caller must not count on it after a successful start.
  EXPECT_TRUE(args[2].isEmpty());
  ASSERT_TRUE(PumpUntilEnded(log_));
  EXPECT_TRUE(Has(ReadBody(ctrl_), R"("body_length": 5000)"));
}

// A body in memory that tells how far it has been read.
class TrackedSource final : public BodySource {
 public:
  explicit TrackedSource(std::string bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  // Copies what fits and returns 0 once everything is read. For the 8 bytes of "streamed" and a
  // capacity of 5, the calls give 5, 3 and 0. at_ never passes the size, so the subtraction cannot
  // wrap.
  size_t Read(char* out, size_t capacity, std::string*) override {
    const size_t n = std::min(capacity, bytes_.size() - at_);
    std::memcpy(out, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  bool Rewind() override {
    at_ = 0;
    return true;
  }
  size_t at() const { return at_; }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

TEST_F(InetPostTest, ARefusedRequestHandsItsBodyBack) {
  // Every way a POST is refused, each through the dispatch interface (a text
  // body) and through ExecutePost (a streamed one): the caller keeps the body
  // as it was, and nothing starts.
  const std::string text(3000, 't');
  const std::string echo = server_.Url("/echo");
  const struct Case {
    const char* what;
    // Brings the control into the state that causes the refusal; empty when the arguments alone
    // do.
    std::function<void(InetCtrl&)> setUp;
    // A Variant and not a string, so that a case can leave the address out altogether.
    rt::Variant url;
    const char* operation;
    const char* headers;
    // 35764 is expected only where a request is already running, 5 for every bad argument or
    // setting.
    int32_t error;
  } cases[] = {
      {"another request under way", [&](InetCtrl& c) { ExecuteGet(c, server_.Url("/hang")); },
       rt::Variant(echo), "POST", "", 35764},
      {"no address at all", nullptr, rt::Variant(rt::Missing{}), "POST", "", 5},
      {"an ftp address", nullptr, rt::Variant("ftp://127.0.0.1/x"), "POST", "", 5},
      {"not an address", nullptr, rt::Variant("C:\\http\\photo.jpg"), "POST", "", 5},
      {"a NUL in the address", nullptr, rt::Variant(std::string("http://127.0.0.1/a\0b", 20)),
       "POST", "", 5},
      {"a header that ends the headers", nullptr, rt::Variant(echo), "POST",
       "X-A: 1\r\n\r\nGET /admin HTTP/1.1", 5},
      {"AccessType 2 without a proxy",
       [](InetCtrl& c) { PutProperty(c, dispid::kAccessType, rt::Variant(int32_t{2})); },
       rt::Variant(echo), "POST", "", 5},
      {"a NUL in the proxy",
       [](InetCtrl& c) {
         PutProperty(c, dispid::kAccessType, rt::Variant(int32_t{2}));
         PutProperty(c, dispid::kProxy, rt::Variant(std::string("http://a\0b", 10)));
       },
       rt::Variant(echo), "POST", "", 5},
      // Accepted here, refused by libcurl as the request is set up, once the
      // body is in the transfer's options.
      {"a proxy past libcurl's input bound",
       [](InetCtrl& c) {
         PutProperty(c, dispid::kAccessType, rt::Variant(int32_t{2}));
         PutProperty(c, dispid::kProxy, rt::Variant("http://" + std::string(9000000, 'p')));
       },
       rt::Variant(echo), "POST", "", 5},
      // Only the dispatch form names its operation.
      {"an unknown operation", nullptr, rt::Variant(echo), "PUT", "", 5},
      {"a body on a GET", nullptr, rt::Variant(echo), "GET", "", 5},
  };
  // Holds the body that came back from the latest streamed case, to be sent for real after the
  // loop.
  std::unique_ptr<BodySource> kept;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // Each form gets a control of its own, so neither the settings nor a running request carry
      // over.
      InetCtrl ctrl;
      if (c.setUp) c.setUp(ctrl);
      std::vector<rt::Variant> args{c.url, rt::Variant(c.operation), rt::Variant(text),
                                    rt::Variant(c.headers)};
      EXPECT_EQ(ErrorOf([&] { ctrl.Invoke(dispid::kExecute, rt::InvokeKind::Method, args); }),
                c.error);
      // A started request leaves this argument empty, so equality shows that the refusal came
      // before the text was taken or that it was put back.
      EXPECT_EQ(args[2], rt::Variant(text));
      // Only the case with the hanging GET is still busy, and that is with its first request.
      EXPECT_EQ(ctrl.StillExecuting(), c.error == 35764);
    }
    if (std::string(c.operation) != "POST") continue;
    InetCtrl ctrl;
    if (c.setUp) c.setUp(ctrl);
    auto source = std::make_unique<TrackedSource>("streamed");
    // Kept to compare identity and read position later; it is valid only while body still owns the
    // source.
    const TrackedSource* const given = source.get();
    // ExecutePost gets a pointer of exactly this type. Passing the TrackedSource pointer itself
    // would convert it to a temporary, and a refused body would die with that temporary.
    std::unique_ptr<BodySource> body = std::move(source);
    std::optional<std::string> url;
    // A missing address becomes an empty optional, the typed form of the same case.
    if (!c.url.isMissing()) url = c.url.toText();
    EXPECT_EQ(ErrorOf([&] { ctrl.ExecutePost(url, std::move(body), c.headers); }), c.error);
    // Has to stop the test on failure, because the next check reads through given, which would
    // dangle if the body were gone.
    ASSERT_EQ(body.get(), given);
    EXPECT_EQ(given->at(), 0u) << "the refused body was read";
    EXPECT_EQ(ctrl.StillExecuting(), c.error == 35764);
    // The last POST in the table is the oversized proxy, so the body left here had already been
    // placed in a transfer when it was refused.
    kept = std::move(body);
  }
  // The hanging requests were never finished, only their controls destroyed, so an idle loop shows
  // that destruction ends a request.
  EXPECT_FALSE(rt::MessageLoop::Current().Busy());
  // What came back is whole: it goes out as any body does.
  log_.Attach(ctrl_);
  ctrl_.ExecutePost(echo, std::move(kept), "");
  EXPECT_EQ(kept, nullptr) << "a started request takes its body";
  ASSERT_TRUE(PumpUntilEnded(log_));
  EXPECT_TRUE(Has(ReadBody(ctrl_), R"("body_length": 8)"));
}

TEST_F(InetPostTest, ARealMultipartParserReceivesTheFile) {
  log_.Attach(ctrl_);
  TestServer php = TestServer::PhpUpload();
  const std::string boundary = "---------------------------7d72692541442";
  // The file has an empty line at byte 100, which the parser must not take for the end of the
  // part's headers.
  const std::string file = BinaryBody(1000);
  // Each delimiter is the boundary with "--" before it, and the last has "--" after it too. The CR
  // LF ahead of a delimiter belongs to the delimiter, which is why the file still counts 1000
  // bytes.
  std::string body = "--" + boundary + "\r\n" +
                     "Content-Disposition: form-data; name=\"file1\"; filename=\"/tmp/x.jpg\"\r\n" +
                     "Content-Type: image/pjpeg\r\n\r\n" + file + "\r\n--" + boundary + "--";
  ExecutePost(ctrl_, php.Url("/"), body, "Content-Type: multipart/form-data; boundary=" + boundary);
  ASSERT_TRUE(PumpUntilEnded(log_));
  ASSERT_EQ(ctrl_.ResponseCode(), 200) << php.Output();
  const std::string reply = ReadBody(ctrl_);
  EXPECT_TRUE(Has(reply, "parts: 1\n")) << reply;
  // PHP cuts the plain file name down to its last component; full_path shows the name as it was
  // sent.
  EXPECT_TRUE(Has(reply, "full_path: /tmp/x.jpg\n")) << reply;
  EXPECT_TRUE(Has(reply, "type: image/pjpeg\n")) << reply;
  // The line break in the pattern ends the number, so 10000 would not pass for 1000.
  EXPECT_TRUE(Has(reply, "size: 1000\n")) << reply;
  EXPECT_TRUE(Has(reply, "sha256: " + Sha256Hex(file) + "\n")) << reply;
}

}  // namespace
}  // namespace lienzo::inet::testing
