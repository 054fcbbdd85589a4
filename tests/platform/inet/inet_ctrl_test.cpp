// InetCtrl's contract with the control: the dispatch ids, the order and the
// timing of StateChanged, GetChunk, and the refusals that change nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lienzo/message_loop.h"
#include "platform/inet/inet_ctrl.h"
#include "tests/platform/inet/inet_test_util.h"
#include "tests/support/process_stats.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace lienzo::inet::testing {
namespace {

using lienzo::testing::CountOpenFds;
using lienzo::testing::TempDir;
using lienzo::testing::TestServer;

// Runs InetCtrl against two local servers, one handing out files from a scratch folder and one
// with endpoints that echo, hang or return bytes on demand. A test starts a request with Execute,
// pumps this thread's message loop until the final StateChanged arrives, then drains the body
// through GetChunk. Delivery happens from the loop, so checks placed between Execute and the first
// pump see a request still under way. The states collected by the handler are compared with the
// full successful sequence below, where 12 is the completed state.
const std::vector<int16_t> kCompletedSequence{1, 2, 3, 4, 5, 6, 7, 8, 12};

class InetCtrlTest : public ::testing::Test {
 protected:
  // The files are written before the server over their folder starts. photo.jpg has 2500 bytes so
  // that 1024-byte chunks end in a short one, and empty.bin covers a response with no body.
  void SetUp() override {
    lienzo::testing::KeepLoopbackOffProxies();
    lienzo::testing::WriteFileBytes(files_.File("photo.jpg"), Pattern(0, 2500));
    lienzo::testing::WriteFileBytes(files_.File("empty.bin"), "");
    static_ = std::make_unique<TestServer>(TestServer::StaticFiles(files_.path()));
    fault_ = std::make_unique<TestServer>(TestServer::Fault());
  }
  // Runs after the test body's locals are gone, so a component declared there no longer has a
  // reason to keep the loop busy. What is still queued is pumped for up to two seconds, because
  // the loop belongs to the thread and the next test would inherit it.
  void TearDown() override {
    auto& loop = rt::MessageLoop::Current();
    EXPECT_FALSE(loop.Busy()) << "a finished or destroyed component still counts as busy";
    PumpUntil([&] { return !loop.HasQueued(); }, std::chrono::seconds(2));
  }

  // Declared first and so destroyed last, after the server that reads from it.
  TempDir files_;
  std::unique_ptr<TestServer> static_;
  std::unique_ptr<TestServer> fault_;
};

TEST_F(InetCtrlTest, GetFromAFileServerReportsEveryStateAndReadsInChunks) {
  InetCtrl ctrl;
  StateLog log;
  log.Attach(ctrl);
  auto& loop = rt::MessageLoop::Current();
  // Taken before Execute and compared at each check of the wait below, so a helper thread that
  // lived just for part of the transfer could show up too.
  const int threads = lienzo::testing::CountThreads();

  ExecuteGet(ctrl, static_->Url("/photo.jpg"));
  // Nothing is delivered from inside Execute: only the loop delivers.
  EXPECT_TRUE(log.states.empty());
  EXPECT_TRUE(loop.Busy());
  EXPECT_EQ(GetProperty(ctrl, dispid::kStillExecuting), rt::Variant(rt::kTrue));
  // Until a response arrives the code reads 0 and the content type is empty.
  EXPECT_EQ(GetProperty(ctrl, dispid::kResponseCode), rt::Variant(int32_t{0}));
  EXPECT_EQ(ctrl.ResponseContentType(), "");

  // The transfer runs on this thread, driven by the loop.
  ASSERT_TRUE(PumpUntil([&] {
    EXPECT_EQ(lienzo::testing::CountThreads(), threads);
    return log.Ended();
  }));
  EXPECT_EQ(log.states, kCompletedSequence);
  EXPECT_FALSE(loop.Busy());
  EXPECT_EQ(GetProperty(ctrl, dispid::kStillExecuting), rt::Variant(rt::kFalse));
  EXPECT_EQ(GetProperty(ctrl, dispid::kResponseCode), rt::Variant(int32_t{200}));
  EXPECT_EQ(GetProperty(ctrl, dispid::kResponseInfo), rt::Variant("OK"));
  // The type as the server named it (Python's file server, by the name).
  EXPECT_EQ(ctrl.ResponseContentType(), "image/jpeg");

  std::vector<size_t> sizes;
  EXPECT_EQ(ReadBody(ctrl, 1024, &sizes), Pattern(0, 2500));
  // 2500 = 1024 + 1024 + 452: the last chunk is cut to what is left, not padded.
  EXPECT_EQ(sizes, (std::vector<size_t>{1024, 1024, 452}));
  // Exhausted stays exhausted.
  EXPECT_TRUE(Chunk(ctrl).isEmpty());
  EXPECT_EQ(GetProperty(ctrl, dispid::kURL), rt::Variant(static_->Url("/photo.jpg")));
}

TEST_F(InetCtrlTest, StateChangedWaitsForTheLoopEvenWhenTheHandlerStartsTheNextRequest) {
  // A handler that chains requests (as the upload after a download does) must
  // not be re-entered from inside its own Execute.
  InetCtrl ctrl;
  // Counts handler calls currently on the stack. If Execute notified directly, the nested call
  // would raise maxDepth to 2.
  int depth = 0;
  int maxDepth = 0;
  std::vector<int16_t> states;
  int completed = 0;
  ctrl.OnStateChanged([&](int16_t s) {
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    states.push_back(s);
    // The increment runs just for a completed state, so the first completion chains one request
    // and the second chains none. The body is drained before the next Execute, which is accepted
    // here because the finished request no longer counts as executing when its 12 is delivered.
    if (s == state::kCompleted && ++completed == 1) {
      EXPECT_EQ(ReadBody(ctrl).size(), 2500u);
      ExecuteGet(ctrl, static_->Url("/empty.bin"));
    }
    --depth;
  });
  ExecuteGet(ctrl, static_->Url("/photo.jpg"));
  ASSERT_TRUE(PumpUntil([&] { return completed == 2; }));
  EXPECT_EQ(maxDepth, 1);
  // The second request's states must follow the whole first run, with none interleaved or lost.
  std::vector<int16_t> twice = kCompletedSequence;
  twice.insert(twice.end(), kCompletedSequence.begin(), kCompletedSequence.end());
  EXPECT_EQ(states, twice);
  EXPECT_TRUE(Chunk(ctrl).isEmpty()) << "an empty body reads as Empty at once";
}

TEST_F(InetCtrlTest, ExecuteWhileExecutingIsRefusedAndChangesNothing) {
  InetCtrl ctrl;
  StateLog log;
  log.Attach(ctrl);
  ExecuteGet(ctrl, static_->Url("/photo.jpg"));

  // Kept in a variable, not passed as a temporary, so the body argument can be inspected after the
  // refused call.
  std::vector<rt::Variant> args{rt::Variant(fault_->Url("/echo")), rt::Variant("POST"),
                                rt::Variant(std::string("keep me")), rt::Variant("X-A: 1")};
  try {
    ctrl.Invoke(dispid::kExecute, rt::InvokeKind::Method, args);
    FAIL() << "a second Execute was accepted";
  } catch (const rt::Error& e) {
    EXPECT_EQ(e.number(), 35764);
    EXPECT_EQ(e.description(), "Still executing last request");
  }
  EXPECT_EQ(args[2], rt::Variant(std::string("keep me"))) << "a refused call keeps the body";
  // The address is still the first request's, so the refusal has to come before any property is
  // stored.
  EXPECT_EQ(GetProperty(ctrl, dispid::kURL), rt::Variant(static_->Url("/photo.jpg")));

  ASSERT_TRUE(PumpUntilEnded(log));
  EXPECT_EQ(log.states, kCompletedSequence);
  EXPECT_EQ(ReadBody(ctrl), Pattern(0, 2500)) << "the first request went on untouched";
}

TEST_F(InetCtrlTest, RefusedRequestsStartNothing) {
  InetCtrl ctrl;
  StateLog log;
  log.Attach(ctrl);
  // One component takes all these calls in turn, so state left by one refusal would show in the
  // checks of the next. The address with a NUL is built with its length, 20, because a plain C
  // string would end at the NUL and look valid.
  struct Case {
    const char* what;
    std::vector<rt::Variant> args;
    int32_t error;
  } cases[] = {
      {"no address at all", {rt::Variant(rt::Missing{}), rt::Variant("GET")}, 5},
      {"a file address", {rt::Variant("file:///etc/passwd"), rt::Variant("GET")}, 5},
      {"an ftp address", {rt::Variant("ftp://127.0.0.1/x"), rt::Variant("GET")}, 5},
      {"not an address", {rt::Variant("C:\\http\\photo.jpg"), rt::Variant("GET")}, 5},
      {"a NUL in the address",
       {rt::Variant(std::string("http://127.0.0.1/a\0b", 20)), rt::Variant("GET")},
       5},
      {"an unknown operation", {rt::Variant(static_->Url("/")), rt::Variant("DELETE")}, 5},
      {"a body on a GET",
       {rt::Variant(static_->Url("/")), rt::Variant("GET"), rt::Variant("x")},
       5},
      {"a header that ends the headers",
       {rt::Variant(fault_->Url("/echo")), rt::Variant("POST"), rt::Variant("b"),
        rt::Variant("X-A: 1\r\n\r\nGET /admin HTTP/1.1")},
       5},
      {"a header with a bare CR",
       {rt::Variant(fault_->Url("/echo")), rt::Variant("POST"), rt::Variant("b"),
        rt::Variant("X-A: 1\rX-B: 2")},
       5},
      {"a false Content-Length",
       {rt::Variant(fault_->Url("/echo")), rt::Variant("POST"), rt::Variant("b"),
        rt::Variant("Content-Length: 0")},
       5},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf([&] { ctrl.Invoke(dispid::kExecute, rt::InvokeKind::Method, c.args); }),
              c.error);
    EXPECT_FALSE(ctrl.StillExecuting());
    EXPECT_FALSE(rt::MessageLoop::Current().Busy());
    // A refused address is not kept: the property stays empty as on a new component.
    EXPECT_EQ(GetProperty(ctrl, dispid::kURL), rt::Variant(""));
  }
  // Nothing was queued either.
  for (int i = 0; i < 3; ++i) PumpOnce();
  EXPECT_TRUE(log.states.empty());
  // And the component still works.
  ExecuteGet(ctrl, static_->Url("/photo.jpg"));
  ASSERT_TRUE(PumpUntilEnded(log));
  EXPECT_EQ(log.Last(), state::kCompleted);
}

TEST_F(InetCtrlTest, HeadAsksForTheStatusAlone) {
  InetCtrl ctrl;
  StateLog log;
  log.Attach(ctrl);
  // The operation name is accepted in lower case. The 5000 in the address is a size the server
  // would send for a GET; here the body reads as Empty although all nine states are reported.
  ctrl.Execute(fault_->Url("/bytes?size=5000"), "head");
  ASSERT_TRUE(PumpUntilEnded(log));
  EXPECT_EQ(log.states, kCompletedSequence);
  EXPECT_EQ(ctrl.ResponseCode(), 200);
  EXPECT_TRUE(Chunk(ctrl).isEmpty());
}

TEST_F(InetCtrlTest, GetChunkArgumentsAndKinds) {
  InetCtrl ctrl;
  StateLog log;
  log.Attach(ctrl);
  EXPECT_TRUE(Chunk(ctrl).isEmpty()) << "before any response";
  ExecuteGet(ctrl, static_->Url("/photo.jpg"));
  ASSERT_TRUE(PumpUntilEnded(log));

  // Text kind: the same bytes, as text.
  rt::Variant text = Chunk(ctrl, 10, 0);
  ASSERT_EQ(text.type(), rt::Variant::Type::Text);
  EXPECT_EQ(text.toText(), Pattern(0, 10));
  // Both kinds share one read position: the text call took bytes 0 to 9, so this one starts at 10.
  rt::Variant bytes = Chunk(ctrl, 10, 1);
  ASSERT_EQ(bytes.type(), rt::Variant::Type::Bytes);
  EXPECT_EQ(std::string(bytes.bytes().begin(), bytes.bytes().end()), Pattern(10, 10));

  // Error 5 marks a value that has the right type but is not allowed, 6 a size that does not fit
  // 16 bits (40000 is above 32767), and 449 an argument left out.
  struct Case {
    const char* what;
    std::vector<rt::Variant> args;
    int32_t error;
  } cases[] = {
      {"size 0", {rt::Variant(int16_t{0}), rt::Variant(int32_t{1})}, 5},
      {"negative size", {rt::Variant(int16_t{-5}), rt::Variant(int32_t{1})}, 5},
      {"size beyond 16 bits", {rt::Variant(int32_t{40000}), rt::Variant(int32_t{1})}, 6},
      {"unknown kind", {rt::Variant(int16_t{10}), rt::Variant(int32_t{2})}, 5},
      {"no size", {rt::Variant(rt::Missing{})}, 449},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf([&] { ctrl.Invoke(dispid::kGetChunk, rt::InvokeKind::Method, c.args); }),
              c.error);
  }
  // The refusals consumed nothing.
  EXPECT_EQ(ReadBody(ctrl), Pattern(20, 2480));
}

TEST_F(InetCtrlTest, PropertiesByIdAndByName) {
  InetCtrl ctrl;
  // Names are matched without regard to case.
  EXPECT_EQ(ctrl.GetIdOfName("url"), 9);
  EXPECT_EQ(ctrl.GetIdOfName("ACCESSTYPE"), 14);
  EXPECT_EQ(ctrl.GetIdOfName("Execute"), 17);
  EXPECT_EQ(ctrl.GetIdOfName("GetChunk"), 23);
  EXPECT_EQ(ctrl.GetIdOfName("StillExecuting"), dispid::kStillExecuting);
  EXPECT_EQ(ctrl.GetIdOfName("Nonsense"), rt::DISPID_UNKNOWN);

  EXPECT_EQ(GetProperty(ctrl, dispid::kAccessType), rt::Variant(int32_t{0}));
  EXPECT_EQ(GetProperty(ctrl, dispid::kConnectTimeout), rt::Variant(int32_t{30}));
  EXPECT_EQ(GetProperty(ctrl, dispid::kProgressTimeout), rt::Variant(int32_t{60}));
  // Written as a 16-bit value and read back as a 32-bit one: the property has one type of its own,
  // whatever integer width the caller used.
  PutProperty(ctrl, dispid::kAccessType, rt::Variant(int16_t{1}));
  EXPECT_EQ(GetProperty(ctrl, dispid::kAccessType), rt::Variant(int32_t{1}));
  PutProperty(ctrl, dispid::kConnectTimeout, rt::Variant(int32_t{5}));
  EXPECT_EQ(GetProperty(ctrl, dispid::kConnectTimeout), rt::Variant(int32_t{5}));

  // The error tells the kind of refusal: 380 for a number out of range, 13 for text that is no
  // number, 383 for a read-only property and 438 for an id that does not exist.
  struct Case {
    const char* what;
    int32_t id;
    rt::Variant value;
    int32_t error;
  } cases[] = {
      {"access type 3", dispid::kAccessType, rt::Variant(int32_t{3}), 380},
      {"access type -1", dispid::kAccessType, rt::Variant(int32_t{-1}), 380},
      {"access type as words", dispid::kAccessType, rt::Variant("direct"), 13},
      {"connect time-out 0", dispid::kConnectTimeout, rt::Variant(int32_t{0}), 380},
      {"progress time-out too long", dispid::kProgressTimeout, rt::Variant(int32_t{90000}), 380},
      {"ResponseCode is read-only", dispid::kResponseCode, rt::Variant(int32_t{1}), 383},
      {"StillExecuting is read-only", dispid::kStillExecuting, rt::Variant(true), 383},
      {"unknown id", 77, rt::Variant(int32_t{1}), 438},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf([&] { PutProperty(ctrl, c.id, c.value); }), c.error);
  }
  // Both values are the ones put before the table ran, not the defaults of 0 and 30, so a refused
  // put neither stores nor resets.
  EXPECT_EQ(GetProperty(ctrl, dispid::kAccessType), rt::Variant(int32_t{1})) << "unchanged";
  EXPECT_EQ(GetProperty(ctrl, dispid::kConnectTimeout), rt::Variant(int32_t{5}));
}

TEST_F(InetCtrlTest, CancelAndDestructionDropEverythingStillQueued) {
  // The servers are already running here, so their descriptors are in both counts and the
  // difference is the component's.
  const int fdsBefore = CountOpenFds();
  {
    InetCtrl ctrl;
    StateLog log;
    log.Attach(ctrl);
    ExecutePost(ctrl, fault_->Url("/hang"), "never answered", "");
    // Waits until the request is out, so that Cancel hits a transfer that is waiting for its
    // answer.
    ASSERT_TRUE(PumpUntil([&] { return log.Last() >= state::kRequestSent; }));
    ctrl.Cancel();
    // Checked without pumping: Cancel takes effect before it returns.
    EXPECT_FALSE(ctrl.StillExecuting());
    EXPECT_FALSE(rt::MessageLoop::Current().Busy());
    const size_t seen = log.states.size();
    for (int i = 0; i < 5; ++i) PumpOnce();
    EXPECT_EQ(log.states.size(), seen) << "a cancelled request kept notifying";

    // Usable again at once.
    ExecuteGet(ctrl, static_->Url("/photo.jpg"));
    // Clearing after Execute loses nothing, since the new request's states come with the pumping
    // below. Without it the wait would look at states left by the cancelled request.
    log.states.clear();
    ASSERT_TRUE(PumpUntilEnded(log));
    EXPECT_EQ(log.states, kCompletedSequence);

    // Destroyed with a request under way and notifications queued.
    ExecutePost(ctrl, fault_->Url("/hang"), "x", "");
    // A single turn gets the transfer going; the end of the block then destroys the component in
    // the middle of it.
    PumpOnce();
  }
  // Gives anything left in the queue a chance to run after the component is gone, before the
  // watches and descriptors are counted.
  for (int i = 0; i < 5; ++i) PumpOnce();
  EXPECT_FALSE(rt::MessageLoop::Current().HasWatches());
  EXPECT_EQ(CountOpenFds(), fdsBefore);
}

TEST_F(InetCtrlTest, HandlerMayDestroyTheComponent) {
  auto ctrl = std::make_unique<InetCtrl>();
  std::vector<int16_t> states;
  // The handler holds the owning pointer by reference and resets it from inside a notification.
  // The state is recorded first, and the reset is the handler's last act.
  ctrl->OnStateChanged([&](int16_t s) {
    states.push_back(s);
    if (s == state::kCompleted) ctrl.reset();
  });
  ExecuteGet(*ctrl, static_->Url("/photo.jpg"));
  ASSERT_TRUE(PumpUntil([&] { return ctrl == nullptr; }));
  EXPECT_EQ(states, kCompletedSequence);
}

TEST_F(InetCtrlTest, ABodyBeingReadIsNotReplacedByTheNextResponse) {
  // A response completes while the previous body is half read (its reader
  // yielded): the reader gets the rest of its own body, then Empty, and only
  // then the new one.
  InetCtrl ctrl;
  StateLog log;
  log.Attach(ctrl);
  ExecuteGet(ctrl, fault_->Url("/bytes?size=5000"));
  ASSERT_TRUE(PumpUntilEnded(log));
  // Read part of it, then let a second response arrive.
  std::string a;
  // Two chunks of 1000 leave 3000 of the 5000 bytes unread when the next request starts.
  for (int i = 0; i < 2; ++i) {
    rt::Variant v = Chunk(ctrl, 1000);
    a.append(v.bytes().begin(), v.bytes().end());
  }
  ExecuteGet(ctrl, static_->Url("/photo.jpg"));
  log.states.clear();
  ASSERT_TRUE(PumpUntilEnded(log));
  EXPECT_EQ(ctrl.ResponseCode(), 200);
  // ReadBody stops at the first Empty, which here marks the border between the bodies: this call
  // adds the remaining 3000 bytes, and the next one begins with the new response.
  a += ReadBody(ctrl, 1024);
  EXPECT_EQ(a, Pattern(0, 5000)) << "the earlier body came whole and unmixed";
  EXPECT_EQ(ReadBody(ctrl, 1024), Pattern(0, 2500)) << "then the later one, from its start";
  EXPECT_TRUE(Chunk(ctrl).isEmpty());

  // A body nobody had started is simply replaced by the newer one.
  ExecuteGet(ctrl, fault_->Url("/bytes?size=300"));
  log.states.clear();
  ASSERT_TRUE(PumpUntilEnded(log));
  ExecuteGet(ctrl, static_->Url("/photo.jpg"));
  log.states.clear();
  ASSERT_TRUE(PumpUntilEnded(log));
  EXPECT_EQ(ReadBody(ctrl), Pattern(0, 2500));
}

}  // namespace
}  // namespace lienzo::inet::testing
