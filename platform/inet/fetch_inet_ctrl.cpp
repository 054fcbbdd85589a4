// InetCtrl in a web page: each request is one request of the browser's
// (fetch, or XMLHttpRequest for a POST: see fetch_inet_ctrl.js).
//
// Decisions:
// - The script side only reports; everything the control sees (states, the
//   readable body, the outcome, progress) is decided here, as in the native
//   component, so GetChunk, the waiting body and the stale-notification rules
//   are the same code (inet_ctrl_state.cpp, body_reader.cpp) with the same
//   results. Its reports wait on the run time's queue like a native
//   transfer's.
// - The body streams into a BodySpool piece by piece as the browser hands it
//   over; past the memory limit it goes to the spool folder (the control's),
//   so StoreBody names it by a rename, as natively. A body past MaxBodySize,
//   announced or as it arrives, ends in 11 with 63 at once, as natively.
// - A request that the browser refuses (no connection, or a cross-origin
//   answer without the server's CORS permission: the page cannot tell them
//   apart) ends in 11 with ResponseCode 7 and a ResponseInfo that names the
//   address; an upload whose body went out whole says so. The two time-outs
//   and the low-speed rule abort the request and end in 11 with 28, as
//   natively.
// - Proxies and trusted certificates are the browser's business; AccessType,
//   Proxy and SetCertificateAuthorities are accepted and kept, not applied.
#include <emscripten.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "lienzo/message_loop.h"
#include "platform/core/error.h"
#include "platform/inet/inet_ctrl.h"
#include "platform/inet/inet_ctrl_impl.h"

// The page's side, in fetch_inet_ctrl.js.
extern "C" {
int lienzo_fetch_start(const char* url, const char* method, const uint8_t* body, int bodyLength,
                       const char* headers, int connectMs, int progressMs, int lowSpeedLimit,
                       int lowSpeedSeconds);
void lienzo_fetch_abort(int id);
}

namespace lienzo::inet {
namespace {

constexpr const char* kSource = "InetCtrl";

// What the page's side reports, as fetch_inet_ctrl.js names them.
enum FetchEvent : int32_t {
  kResponse = 1,  // the status line and the announced length (`total`)
  kData = 2,      // the next piece of the body
  kDone = 3,      // the body is whole
  kFailed = 4,    // no whole answer: `status` is the code, `text` why
  kSent = 5,      // `amount` of the request body's `total` bytes are out
  kReceived = 6,  // `amount` bytes of the body have arrived (not yet handed over)
};

// The fetches under way, by the page's handle: where each one's reports go.
using FetchSink = std::function<void(const FetchReport&)>;
std::map<int32_t, FetchSink>& LiveFetches() {
  static std::map<int32_t, FetchSink> live;
  return live;
}

int ClampMs(int64_t ms) {
  return static_cast<int>(std::clamp<int64_t>(ms, 1, 86400000));
}

}  // namespace

// --- Impl: what only this backend does (the rest is inet_ctrl_state.cpp) ----

InetCtrl::Impl::~Impl() {
  Cancel();
}

void InetCtrl::Impl::Reach(int16_t target) {
  // Every state up to the one reached, each once and in order, but those the
  // browser never reveals: how it resolves and connects (it may reuse a
  // connection), and when the whole request has gone out.
  while (reached < target) {
    ++reached;
    switch (reached) {
      case state::kResolved:
      case state::kConnecting:
      case state::kConnected:
      case state::kRequestSent:
        continue;
      default:
        Post(serial, reached);
    }
  }
}

void InetCtrl::Impl::Finish(int16_t state, int32_t code, std::string info) {
  StopFetch();
  outcomeState = state;
  outcomeCode = code;
  outcomeInfo = std::move(info);
  Post(serial, state);
}

void InetCtrl::Impl::FailTooLarge() {
  if (fetchId != 0) lienzo_fetch_abort(fetchId);
  Finish(state::kFailed, kBodyTooLarge, BodyTooLargeInfo(settings.maxBodySize));
}

bool InetCtrl::Impl::PassesBound(double bytes) const {
  return settings.maxBodySize > 0 && bytes > static_cast<double>(settings.maxBodySize);
}

void InetCtrl::Impl::NoteDownload(int64_t bytes) {
  // An upload's reply is counted as it arrives, then handed over in pieces:
  // the figure never goes back.
  downloadBytes = std::max(downloadBytes, bytes);
  NoteProgress(serial, rt::TransferDirection::Download, downloadBytes, downloadTotal);
}

void InetCtrl::Impl::OnFetchEvent(const FetchReport& report) {
  if (!executing || outcomeState != 0) return;
  switch (report.kind) {
    case kResponse: {
      // The status line's reason, then the content type, one line each (a
      // reason phrase holds no line break).
      outcomeCode = report.status;
      const size_t split = report.text.find('\n');
      outcomeInfo = report.text.substr(0, split);
      outcomeContentType = split == std::string::npos ? "" : report.text.substr(split + 1);
      Reach(state::kResponseReceived);
      // A body announced past the bound is refused before any of it is kept.
      if (PassesBound(report.total)) return FailTooLarge();
      downloadTotal = static_cast<int64_t>(report.total);
      NoteDownload(0);
      break;
    }
    case kSent:
      NoteProgress(serial, rt::TransferDirection::Upload, static_cast<int64_t>(report.amount),
                   static_cast<int64_t>(report.total));
      break;
    case kReceived:
      if (PassesBound(report.amount)) return FailTooLarge();
      NoteDownload(static_cast<int64_t>(report.amount));
      break;
    case kData:
      if (PassesBound(static_cast<double>(incoming->size() + report.data.size()))) {
        return FailTooLarge();
      }
      if (!incoming->Append(report.data.data(), report.data.size())) {
        lienzo_fetch_abort(fetchId);
        Finish(state::kFailed, kBodyNotStored,
               "The body could not be stored: " + incoming->error());
        return;
      }
      NoteDownload(static_cast<int64_t>(incoming->size()));
      break;
    case kDone:
      if (!incoming->Finish()) {
        Finish(state::kFailed, kBodyNotStored,
               "The body could not be stored: " + incoming->error());
        return;
      }
      Finish(state::kCompleted, outcomeCode, outcomeInfo);
      break;
    default:
      Finish(state::kFailed, report.status, report.text);
      break;
  }
}

void InetCtrl::Impl::StopFetch() {
  if (fetchId == 0) return;
  LiveFetches().erase(fetchId);
  fetchId = 0;
}

void InetCtrl::Impl::Conclude() {
  if (outcomeState == state::kCompleted && incoming) reader.Offer(std::move(*incoming));
  incoming.reset();
  Settle(outcomeCode, outcomeInfo,
         outcomeState == state::kCompleted ? outcomeContentType : std::string());
}

void InetCtrl::Impl::Execute(std::optional<std::string> address, std::string_view operation,
                             std::string& body, std::string_view headers,
                             std::unique_ptr<BodySource>& source) {
  const Request request = CheckRequest(address, operation, body, headers);
  std::string joined;
  for (const std::string& line : request.headerLines) joined += line + "\n";

  // The browser takes a request body whole: a streamed body is read here,
  // and put back at its first byte when it cannot be read as promised.
  std::string whole;
  if (source) {
    whole.resize(static_cast<size_t>(source->size()));
    size_t at = 0;
    std::string why;
    for (;;) {
      const size_t n = source->Read(whole.data() + at, whole.size() - at, &why);
      if (n == 0) break;
      if (n == BodySource::kFailed) {
        source->Rewind();
        rt::Raise(rt::err::kPathAccess, why, kSource);
      }
      at += n;
    }
    if (at != whole.size()) {
      source->Rewind();
      rt::Raise(rt::err::kPathAccess, "The body ended early", kSource);
    }
  }
  const std::string& sent = source ? whole : body;

  ++serial;
  // Past the memory limit the body goes to the spool folder as it arrives
  // (the control's own folder), so that storing it is a rename.
  incoming.emplace(settings.memoryLimit, settings.spoolFolder);
  reached = state::kResolving;
  outcomeState = 0;
  outcomeCode = 0;
  outcomeInfo.clear();
  outcomeContentType.clear();
  downloadTotal = 0;
  downloadBytes = 0;
  Begin(request);
  Post(serial, state::kResolving);

  const int lowSpeedSeconds =
      static_cast<int>(std::clamp<int64_t>(settings.lowSpeedTime.count(), 1, 86400));
  fetchId = lienzo_fetch_start(
      request.target.c_str(), request.method.c_str(), reinterpret_cast<const uint8_t*>(sent.data()),
      static_cast<int>(sent.size()), joined.c_str(), ClampMs(settings.connectTimeout.count()),
      ClampMs(int64_t{settings.progressTimeout.count()} * 1000), settings.lowSpeedLimit,
      lowSpeedSeconds);
  std::weak_ptr<Impl> weak = std::static_pointer_cast<Impl>(shared_from_this());
  LiveFetches()[fetchId] = [weak](const FetchReport& report) {
    if (auto self = weak.lock()) self->OnFetchEvent(report);
  };
  // The browser has the request from here on: it is being sent.
  Reach(state::kRequesting);
  // The browser holds its own copy of the body now.
  std::string().swap(body);
  source.reset();
}

void InetCtrl::Impl::Stop() {
  if (fetchId != 0) lienzo_fetch_abort(fetchId);
  StopFetch();
  incoming.reset();
}

// --- InetCtrl: what only this backend does (the rest is inet_ctrl_facade.cpp) ---

bool InetCtrl::StoreBody(const std::string& path) {
  return impl_->reader.StoreAs(path);
}

}  // namespace lienzo::inet

// The page's side reports a fetch's progress here, from its own promise and
// event callbacks. The report waits on the run time's queue, as a native
// transfer's do, so it is handled where the control expects notifications
// (while it is idle or yields), and whatever fails in it goes to the loop's
// failure handler.
extern "C" EMSCRIPTEN_KEEPALIVE void lienzo_fetch_event(int32_t id, int32_t kind,
                                                        const uint8_t* data, int32_t length,
                                                        int32_t status, double amount, double total,
                                                        const char* text) {
  using lienzo::inet::FetchReport;
  using lienzo::inet::LiveFetches;
  if (LiveFetches().find(id) == LiveFetches().end()) return;
  try {
    auto report = std::make_shared<FetchReport>();
    report->kind = kind;
    if (data && length > 0) report->data.assign(data, data + length);
    report->status = status;
    report->amount = amount;
    report->total = total;
    report->text = text ? text : "";
    lienzo::rt::MessageLoop::Current().Post([id, report] {
      auto found = LiveFetches().find(id);
      if (found == LiveFetches().end()) return;
      // A copy: the report may end the fetch, which drops its entry.
      const lienzo::inet::FetchSink sink = found->second;
      sink(*report);
    });
  } catch (...) {
    // No memory even to queue the report: it is lost, and nothing may
    // unwind into the page. The request's own time-outs still end it.
  }
}
