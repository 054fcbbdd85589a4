/*
 * Drives an InetCtrl through its dispatch interface, packing arguments into Variants and calling
 * Invoke by id. A test attaches a StateLog, starts a request with ExecuteGet or ExecutePost, pumps
 * the current message loop until the log shows an end state, and then drains the response with
 * ReadBody.
 */
#include "tests/platform/inet/inet_test_util.h"

#include "lienzo/message_loop.h"
#include "tests/support/test_server.h"

namespace lienzo::inet::testing {

void PumpOnce() {
  rt::MessageLoop::Current().PollOnce(std::chrono::milliseconds(50));
}

::testing::AssertionResult PumpUntilEnded(const StateLog& log) {
  if (PumpUntil([&] { return log.Ended(); })) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no 11 or 12 within 20 s; last state " << log.Last();
}

void PutProperty(InetCtrl& ctrl, int32_t id, rt::Variant value) {
  std::vector<rt::Variant> args{std::move(value)};
  ctrl.Invoke(id, rt::InvokeKind::PropertyPut, args);
}

rt::Variant GetProperty(InetCtrl& ctrl, int32_t id) {
  std::vector<rt::Variant> args;
  return ctrl.Invoke(id, rt::InvokeKind::PropertyGet, args);
}

// Sets AccessType back to 0, so a test of another access type must call Execute itself. The
// address goes in through the URL property because the first argument is left missing.
void ExecuteGet(InetCtrl& ctrl, const std::string& url) {
  PutProperty(ctrl, dispid::kAccessType, rt::Variant(int32_t{0}));
  PutProperty(ctrl, dispid::kURL, rt::Variant(url));
  std::vector<rt::Variant> args{rt::Variant(rt::Missing{}), rt::Variant("GET")};
  ctrl.Invoke(dispid::kExecute, rt::InvokeKind::Method, args);
}

void ExecutePost(InetCtrl& ctrl, const std::string& url, std::string body,
                 const std::string& headers) {
  std::vector<rt::Variant> args{rt::Variant(url), rt::Variant("POST"), rt::Variant(std::move(body)),
                                rt::Variant(headers)};
  ctrl.Invoke(dispid::kExecute, rt::InvokeKind::Method, args);
}

rt::Variant Chunk(InetCtrl& ctrl, int16_t size, int32_t kind) {
  std::vector<rt::Variant> args{rt::Variant(size), rt::Variant(kind)};
  return ctrl.Invoke(dispid::kGetChunk, rt::InvokeKind::Method, args);
}

// Asks for byte chunks until an empty Variant marks the end. sizes may be null; otherwise each
// chunk's length is appended in order.
std::string ReadBody(InetCtrl& ctrl, int16_t size, std::vector<size_t>* sizes) {
  std::string body;
  for (;;) {
    rt::Variant v = Chunk(ctrl, size, 1);
    if (v.isEmpty()) return body;
    const rt::ByteArray& bytes = v.bytes();
    if (sizes) sizes->push_back(bytes.size());
    body.append(bytes.begin(), bytes.end());
  }
}

// Bytes depend on their absolute offset, so Pattern(100, 3) equals bytes 100 to 102 of a longer
// pattern.
std::string Pattern(uint64_t offset, size_t length) {
  std::string out(length, '\0');
  for (size_t i = 0; i < length; ++i) {
    out[i] = static_cast<char>(lienzo::testing::FaultPatternByte(offset + i));
  }
  return out;
}

}  // namespace lienzo::inet::testing
