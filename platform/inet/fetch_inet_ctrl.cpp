// InetCtrl in a web page: each request is one call of the browser's fetch.
//
// Decisions:
// - The script side only reports; everything the control sees (states, the
//   readable body, the outcome) is decided here, as in the native component,
//   so GetChunk, the waiting body and the stale-notification rules are the
//   same code (inet_ctrl_state.cpp, body_reader.cpp) with the same results.
// - The body streams into a BodySpool piece by piece as the browser hands it
//   over; nothing holds the whole response twice.
// - A fetch that the browser refuses (no connection, or a cross-origin answer
//   without the server's CORS permission: the page cannot tell them apart)
//   ends in 11 with ResponseCode 7 and a ResponseInfo that names the address.
//   The two time-outs abort the fetch and end in 11 with 28, as natively.
// - Proxies and trusted certificates are the browser's business; AccessType,
//   Proxy and SetCertificateAuthorities are accepted and kept, not applied.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "lienzo/message_loop.h"
#include "platform/core/ascii.h"
#include "platform/core/error.h"
#include "platform/inet/inet_ctrl.h"
#include "platform/inet/inet_ctrl_impl.h"

// clang-format off
EM_JS(int, lienzo_fetch_start, (const char* url, const char* method, const uint8_t* body,
                                int bodyLength, const char* headers, int connectMs,
                                int progressMs), {
  const M = Module;
  if (!M.lienzoFetches) M.lienzoFetches = { next: 1, live: new Map() };
  const id = M.lienzoFetches.next++;
  const address = UTF8ToString(url);
  const init = { method: UTF8ToString(method), headers: [], redirect: "follow",
                 cache: "no-store" };
  UTF8ToString(headers).split("\n").forEach(function(line) {
    const colon = line.indexOf(":");
    if (colon > 0) init.headers.push([line.slice(0, colon).trim(), line.slice(colon + 1).trim()]);
  });
  if (init.method === "POST") init.body = HEAPU8.slice(body, body + bodyLength);
  const controller = new AbortController();
  init.signal = controller.signal;
  const record = { controller: controller, timer: 0, timedOut: "" };
  M.lienzoFetches.live.set(id, record);
  const progress = function(direction, bytes, total) {
    if (M.lienzoProgress) M.lienzoProgress(direction, bytes, total);
  };
  const report = function(kind, bytes, status, text) {
    if (!M.lienzoFetches.live.has(id)) return;
    if (kind >= 3) {
      M.lienzoFetches.live.delete(id);
      clearTimeout(record.timer);
    }
    const length = bytes ? bytes.length : 0;
    const data = length ? _malloc(length) : 0;
    if (length) HEAPU8.set(bytes, data);
    const textLength = lengthBytesUTF8(text || "") + 1;
    const textPtr = _malloc(textLength);
    stringToUTF8(text || "", textPtr, textLength);
    try {
      _lienzo_fetch_event(id, kind, data, length, status || 0, textPtr);
    } finally {
      if (data) _free(data);
      _free(textPtr);
    }
  };
  const watch = function(ms, what) {
    clearTimeout(record.timer);
    record.timer = setTimeout(function() {
      record.timedOut = what;
      controller.abort();
    }, ms);
  };
  const fail = function(error) {
    if (record.timedOut) {
      report(4, null, 28, "The request to " + address + " timed out: " +
             (record.timedOut === "connect" ? "no answer came within " + connectMs / 1000 + " s"
                                            : "nothing moved for " + progressMs / 1000 + " s"));
    } else {
      report(4, null, 7, "The request to " + address + " failed (" + String(error && error.message || error) +
             "): the server could not be reached, or it gave this page no CORS permission to read its answer");
    }
  };
  (async function() {
    watch(connectMs, "connect");
    const upTotal = init.body ? init.body.length : 0;
    if (upTotal) progress("upload", 0, upTotal);
    let response;
    try {
      response = await fetch(address, init);
    } catch (error) {
      fail(error);
      return;
    }
    if (upTotal) progress("upload", upTotal, upTotal);
    report(1, null, response.status, response.statusText);
    const total = Number(response.headers.get("Content-Length")) || 0;
    let got = 0;
    progress("download", 0, total);
    watch(progressMs, "progress");
    try {
      const reader = response.body.getReader();
      for (;;) {
        const piece = await reader.read();
        if (piece.done) break;
        got += piece.value.length;
        watch(progressMs, "progress");
        report(2, piece.value);
        progress("download", got, total);
      }
    } catch (error) {
      fail(error);
      return;
    }
    report(3);
  })();
  return id;
});

EM_JS(void, lienzo_fetch_abort, (int id), {
  const fetches = Module.lienzoFetches;
  const record = fetches && fetches.live.get(id);
  if (!record) return;
  fetches.live.delete(id);
  clearTimeout(record.timer);
  record.controller.abort();
});
// clang-format on

namespace lienzo::inet {
namespace {

constexpr const char* kSource = "InetCtrl";

// What the script reports, in the order a fetch passes through them.
enum FetchEvent : int32_t { kResponse = 1, kData = 2, kDone = 3, kFailed = 4 };

// The fetches under way, by the page's handle: where each one's reports go.
using FetchSink = std::function<void(int32_t kind, const uint8_t* data, size_t length,
                                     int32_t status, const std::string& text)>;
std::map<int32_t, FetchSink>& LiveFetches() {
  static std::map<int32_t, FetchSink> live;
  return live;
}

int ClampMs(int64_t ms) {
  return static_cast<int>(std::clamp<int64_t>(ms, 1, 86400000));
}

}  // namespace

void CheckAddress(const std::string& address) {
  if (address.find('\0') != std::string::npos) InvalidCall("The address holds a NUL character");
  const std::string upper = rt::AsciiUpper(address);
  const bool http = upper.rfind("HTTP://", 0) == 0 || upper.rfind("HTTPS://", 0) == 0;
  if (!http) {
    InvalidCall("Only http and https addresses can be fetched, not \"" + address + "\"");
  }
  if (address.find_first_of(" \t\r\n") != std::string::npos) {
    InvalidCall("\"" + address + "\" is not an address that can be fetched (it holds blanks)");
  }
}

// --- Impl: what only this backend does (the rest is inet_ctrl_state.cpp) ----

InetCtrl::Impl::~Impl() {
  Cancel();
}

void InetCtrl::Impl::Reach(int16_t state) {
  // Every state up to the one reached, each once and in order.
  while (reached < state) {
    ++reached;
    if (reached == 6 || reached == 2 || reached == 3 || reached == 4) continue;
    Post(serial, reached);
  }
}

void InetCtrl::Impl::Finish(int16_t state, int32_t code, std::string info) {
  StopFetch();
  outcomeState = state;
  outcomeCode = code;
  outcomeInfo = std::move(info);
  Post(serial, state);
}

void InetCtrl::Impl::OnFetchEvent(int32_t kind, const uint8_t* data, size_t length, int32_t status,
                                  const std::string& text) {
  if (!executing || outcomeState != 0) return;
  switch (kind) {
    case kResponse:
      outcomeCode = status;
      outcomeInfo = text;
      Reach(state::kResponseReceived);
      break;
    case kData:
      if (!incoming->Append(data, length)) {
        lienzo_fetch_abort(fetchId);
        Finish(state::kFailed, 23, "The body could not be stored: " + incoming->error());
        return;
      }
      rt::MessageLoop::Current().AddTransferredBytes(static_cast<int64_t>(length));
      break;
    case kDone:
      if (!incoming->Finish()) {
        Finish(state::kFailed, 23, "The body could not be stored: " + incoming->error());
        return;
      }
      Finish(state::kCompleted, outcomeCode, outcomeInfo);
      break;
    default:
      Finish(state::kFailed, status, text);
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
  Settle(outcomeCode, outcomeInfo);
}

void InetCtrl::Impl::Execute(std::optional<std::string> address, std::string_view operation,
                             std::string& body, std::string_view headers,
                             std::unique_ptr<BodySource>& source) {
  const Request request = CheckRequest(address, operation, body, headers);
  std::string joined;
  for (const std::string& line : request.headerLines) joined += line + "\n";

  // The browser's fetch takes its body whole: a streamed body is read here,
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
  incoming.emplace(settings.memoryLimit);
  reached = state::kResolving;
  outcomeState = 0;
  outcomeCode = 0;
  outcomeInfo.clear();
  Begin(request);
  Post(serial, state::kResolving);

  fetchId = lienzo_fetch_start(
      request.target.c_str(), request.method.c_str(), reinterpret_cast<const uint8_t*>(sent.data()),
      static_cast<int>(sent.size()), joined.c_str(), ClampMs(settings.connectTimeout.count()),
      ClampMs(int64_t{settings.progressTimeout.count()} * 1000));
  std::weak_ptr<Impl> weak = std::static_pointer_cast<Impl>(shared_from_this());
  LiveFetches()[fetchId] = [weak](int32_t kind, const uint8_t* data, size_t length, int32_t status,
                                  const std::string& text) {
    if (auto self = weak.lock()) self->OnFetchEvent(kind, data, length, status, text);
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

bool InetCtrl::StoreBody(const std::string&) {
  return false;  // bodies stay in memory here: read them with GetChunk
}

}  // namespace lienzo::inet

// The page's script reports a fetch's progress here (from its own promise
// callbacks, never from inside a call into the module).
extern "C" EMSCRIPTEN_KEEPALIVE void lienzo_fetch_event(int32_t id, int32_t kind,
                                                        const uint8_t* data, int32_t length,
                                                        int32_t status, const char* text) {
  using lienzo::inet::LiveFetches;
  auto found = LiveFetches().find(id);
  if (found == LiveFetches().end()) return;
  // A copy: the report may end the fetch, which drops its entry.
  const lienzo::inet::FetchSink sink = found->second;
  try {
    sink(kind, data, static_cast<size_t>(length), status, text ? text : "");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "InetCtrl: a fetch report failed: %s\n", e.what());
  }
}
