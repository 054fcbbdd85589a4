#include "platform/inet/inet_ctrl.h"

#include <algorithm>
#include <utility>

#include "lienzo/message_loop.h"
#include "platform/inet/curl_handles.h"
#include "platform/inet/header_lines.h"
#include "platform/inet/inet_ctrl_impl.h"
#include "platform/runtime/core/ascii.h"
#include "platform/runtime/core/error.h"

namespace lienzo::inet {
namespace {

constexpr const char* kSource = "InetCtrl";
constexpr int32_t kMaxChunk = 32767;

[[noreturn]] void Invalid(std::string description) {
  rt::Raise(rt::err::kInvalidCall, std::move(description), kSource);
}

std::string Upper(std::string_view s) {
  return rt::AsciiUpper(s);
}

// Refuses, before anything starts, what libcurl would only fail on later or
// read differently from what the caller wrote.
void CheckAddress(const std::string& address) {
  if (address.find('\0') != std::string::npos) Invalid("The address holds a NUL character");
  CurlUrl parsed(curl_url());
  if (!parsed) rt::Raise(rt::err::kOutOfMemory);
  const CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, address.c_str(), 0);
  if (rc != CURLUE_OK) {
    Invalid("\"" + address + "\" is not an address that can be fetched (" + curl_url_strerror(rc) +
            ")");
  }
  char* raw = nullptr;
  curl_url_get(parsed.get(), CURLUPART_SCHEME, &raw, 0);
  CurlString scheme(raw);
  const std::string lower = scheme ? Upper(scheme.get()) : std::string();
  if (lower != "HTTP" && lower != "HTTPS") {
    Invalid("Only http and https addresses can be fetched, not \"" + address + "\"");
  }
}

}  // namespace

// --- Impl -------------------------------------------------------------------

InetCtrl::Impl::~Impl() {
  Cancel();
}

void InetCtrl::Impl::Post(uint64_t forSerial, int16_t state) {
  std::weak_ptr<Impl> weak = weak_from_this();
  rt::MessageLoop::Current().Post([weak, forSerial, state] {
    if (auto self = weak.lock()) self->Deliver(forSerial, state);
  });
}

void InetCtrl::Impl::Deliver(uint64_t forSerial, int16_t state) {
  // A cancelled or replaced request's notifications are stale.
  if (forSerial != serial || !executing) return;
  if (state == state::kFailed || state == state::kCompleted) Conclude();
  // A copy: the handler may replace itself or destroy the component.
  auto call = handler;
  if (call) call(state);
}

void InetCtrl::Impl::Conclude() {
  const TransferOutcome outcome = transfer->outcome();
  if (outcome.state == state::kCompleted) Offer(transfer->TakeBody());
  transfer.reset();
  responseCode = outcome.responseCode;
  responseInfo = outcome.responseInfo;
  EndBusy();
}

void InetCtrl::Impl::Offer(BodySpool body) {
  if (readable && readable->position() > 0) {
    // Someone is part-way through the earlier body: this one waits for its Empty.
    waiting = std::move(body);
  } else {
    readable = std::move(body);
    waiting.reset();
  }
}

void InetCtrl::Impl::EndBusy() {
  if (!executing) return;
  executing = false;
  rt::MessageLoop::Current().RemoveBusy();
}

void InetCtrl::Impl::Execute(std::optional<std::string> address, std::string_view operation,
                             std::string& body, std::string_view headers,
                             std::unique_ptr<BodySource>& source) {
  if (executing)
    rt::Raise(rt::err::kStillExecuting, rt::DescribeError(rt::err::kStillExecuting), kSource);

  const std::string method = operation.empty() ? std::string("GET") : Upper(operation);
  if (method != "GET" && method != "POST" && method != "HEAD") {
    Invalid("Execute knows the operations GET, POST and HEAD, not \"" + std::string(operation) +
            "\"");
  }
  const bool given = address && !address->empty();
  std::string target = given ? *address : url;
  if (target.empty()) Invalid("There is no address to fetch: URL is empty");
  CheckAddress(target);
  std::vector<std::string> lines = ParseExtraHeaders(headers);
  if (method != "POST" && !body.empty()) Invalid("Only a POST request carries a body");
  if (settings.access == AccessType::NamedProxy) {
    if (settings.proxy.empty()) Invalid("AccessType 2 needs a Proxy");
    if (settings.proxy.find('\0') != std::string::npos) Invalid("The proxy holds a NUL character");
  }

  TransferOptions options;
  options.url = target;
  options.method = method;
  options.headerLines = std::move(lines);
  options.settings = settings;
  options.body = std::move(body);
  options.source = std::move(source);
  // The body is the caller's again on every way out below that raises.
  auto giveBack = [&] {
    body = std::move(options.body);
    source = std::move(options.source);
  };

  const uint64_t id = serial + 1;
  std::weak_ptr<Impl> weak = weak_from_this();
  auto report = [weak, id](int16_t state) {
    if (auto self = weak.lock()) self->Post(id, state);
  };
  std::unique_ptr<Transfer> next;
  try {
    if (!engine) engine = CurlEngine::Acquire();
    next = std::make_unique<Transfer>(std::move(options), report, report);
    // Queued before the request starts, so that nothing can fail once it
    // runs; a request refused after this leaves a notification for an id
    // that is then passed over, which is dropped as stale.
    Post(id, state::kResolving);
  } catch (...) {
    if (next) next->ReturnBody(options);
    giveBack();
    throw;
  }
  try {
    engine->Add(next->easy(), next.get());
  } catch (...) {
    ++serial;
    next->ReturnBody(options);
    giveBack();
    throw;
  }

  serial = id;
  transfer = std::move(next);
  if (given) url = std::move(target);
  responseCode = 0;
  responseInfo.clear();
  executing = true;
  rt::MessageLoop::Current().AddBusy();
}

rt::Variant InetCtrl::Impl::GetChunk(int32_t size, ChunkKind kind) {
  if (size < 1 || size > kMaxChunk) {
    Invalid("GetChunk reads 1 to 32767 bytes at a time, not " + std::to_string(size));
  }
  if (kind != ChunkKind::Text && kind != ChunkKind::Bytes) {
    Invalid("GetChunk's data kind is 0 (text) or 1 (byte array)");
  }
  if (!readable) return rt::Variant();
  // Read straight into the value handed back: one allocation per chunk.
  auto fill = [&](auto& data) {
    data.resize(static_cast<size_t>(size));
    const size_t n = readable->Read(data.data(), data.size());
    data.resize(n);
    return n;
  };
  rt::Variant chunk;
  size_t n = 0;
  if (kind == ChunkKind::Text) {
    std::string text;
    n = fill(text);
    chunk = rt::Variant(std::move(text));
  } else {
    rt::ByteArray bytes;
    n = fill(bytes);
    chunk = rt::Variant(std::move(bytes));
  }
  if (n > 0) return chunk;
  // The end: Empty, once, and the body that waited for it becomes readable.
  readable.reset();
  if (waiting) {
    readable = std::move(waiting);
    waiting.reset();
  }
  return rt::Variant();
}

void InetCtrl::Impl::Cancel() {
  if (!executing) return;
  if (transfer && !transfer->finished()) engine->Remove(transfer->easy());
  transfer.reset();
  ++serial;  // whatever is still queued for it is now stale
  EndBusy();
}

// --- InetCtrl: what only this backend does (the rest is inet_ctrl_facade.cpp) ---

bool InetCtrl::StoreBody(const std::string& path) {
  Impl& self = *impl_;
  if (!self.readable) return false;
  bool stored = false;
  try {
    stored = self.readable->StoreAs(path);
  } catch (...) {
    // The body is gone either way: let the next one through.
    self.readable.reset();
    if (self.waiting) self.readable = std::move(self.waiting), self.waiting.reset();
    throw;
  }
  if (!stored) return false;
  // As reading it to Empty does: the body that waited for it becomes readable.
  self.readable.reset();
  if (self.waiting) {
    self.readable = std::move(self.waiting);
    self.waiting.reset();
  }
  return true;
}

}  // namespace lienzo::inet
