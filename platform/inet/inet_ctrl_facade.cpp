// InetCtrl's public members: the same forwarding onto Impl for both
// backends, libcurl's (inet_ctrl.cpp) and the browser's fetch
// (fetch_inet_ctrl.cpp); inet_ctrl_impl.h picks the backend's Impl.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/error.h"
#include "platform/inet/inet_ctrl.h"
#include "platform/inet/inet_ctrl_impl.h"

namespace lienzo::inet {
namespace {

constexpr const char* kSource = "InetCtrl";

}  // namespace

// Impl has to be owned by a shared_ptr: Post and Poster take weak_from_this(), which would be
// empty otherwise, and every notification would be dropped.
InetCtrl::InetCtrl() : impl_(std::make_shared<Impl>()) {}

// Letting go of impl_ is not enough. When the handler destroys the component, the queued call that
// runs it still holds the state, so Impl's own destructor runs later; Cancel stops a request and
// ends the busy time now.
InetCtrl::~InetCtrl() {
  impl_->Cancel();
}

// Deliver calls a copy, so a handler set from inside the old one first runs at the next
// notification.
void InetCtrl::OnStateChanged(std::function<void(int16_t)> handler) {
  impl_->handler = std::move(handler);
}

void InetCtrl::OnProgress(std::function<void(const rt::TransferProgress&)> handler) {
  impl_->progressHandler = std::move(handler);
}

// The body is this function's own copy, so it is lost to the caller when the request is refused,
// unlike in Invoke and ExecutePost.
void InetCtrl::Execute(std::optional<std::string> url, std::string_view operation, std::string body,
                       std::string_view headers) {
  std::unique_ptr<BodySource> none;
  impl_->Execute(std::move(url), operation, body, headers, none);
}

void InetCtrl::ExecutePost(std::optional<std::string> url, std::unique_ptr<BodySource>&& body,
                           std::string_view headers) {
  // A null source would make Impl::Execute send the empty `none` as the body instead.
  if (!body) rt::Raise(rt::err::kInvalidCall, "A streamed POST needs its body", kSource);
  std::string none;
  // `body` is passed on as a reference and not moved here, so it stays with the caller when
  // Execute raises.
  impl_->Execute(std::move(url), "POST", none, headers, body);
}

rt::Variant InetCtrl::GetChunk(int32_t size, ChunkKind kind) {
  return impl_->reader.GetChunk(size, kind);
}
void InetCtrl::Cancel() {
  impl_->Cancel();
}
bool InetCtrl::StillExecuting() const {
  return impl_->executing;
}
int32_t InetCtrl::ResponseCode() const {
  return impl_->responseCode;
}
std::string InetCtrl::ResponseInfo() const {
  return impl_->responseInfo;
}
std::string InetCtrl::ResponseContentType() const {
  return impl_->responseContentType;
}
std::string InetCtrl::URL() const {
  return impl_->url;
}
void InetCtrl::SetURL(std::string url) {
  impl_->url = std::move(url);
}
AccessType InetCtrl::GetAccessType() const {
  return impl_->settings.access;
}

// The range is checked before the cast, so settings.access never gets a number without a meaning
// here: 2 passes, 3 raises error 380.
void InetCtrl::SetAccessType(int32_t value) {
  if (value < 0 || value > 2) {
    rt::Raise(rt::err::kInvalidPropertyValue,
              "AccessType is 0 (system settings), 1 (direct) or 2 (named proxy), not " +
                  std::to_string(value),
              kSource);
  }
  impl_->settings.access = static_cast<AccessType>(value);
}

void InetCtrl::SetProxy(std::string proxy) {
  impl_->settings.proxy = std::move(proxy);
}

// Sets no upper bound; the limit of a day holds only for puts through Invoke.
void InetCtrl::SetConnectTimeout(std::chrono::milliseconds timeout) {
  if (timeout.count() <= 0) {
    rt::Raise(rt::err::kInvalidPropertyValue, "A time-out must be positive", kSource);
  }
  impl_->settings.connectTimeout = timeout;
}

void InetCtrl::SetProgressTimeout(std::chrono::seconds timeout) {
  if (timeout.count() <= 0) {
    rt::Raise(rt::err::kInvalidPropertyValue, "A time-out must be positive", kSource);
  }
  impl_->settings.progressTimeout = timeout;
}

void InetCtrl::SetCertificateAuthorities(std::string pemFile) {
  impl_->settings.caFile = std::move(pemFile);
}

void InetCtrl::SetLowSpeedLimit(int32_t bytesPerSecond) {
  if (bytesPerSecond < 0) {
    rt::Raise(rt::err::kInvalidPropertyValue, "LowSpeedLimit is 0 or more bytes a second", kSource);
  }
  impl_->settings.lowSpeedLimit = bytesPerSecond;
}

void InetCtrl::SetLowSpeedTime(std::chrono::seconds time) {
  if (time.count() <= 0) {
    rt::Raise(rt::err::kInvalidPropertyValue, "A time-out must be positive", kSource);
  }
  impl_->settings.lowSpeedTime = time;
}

// 0 is accepted and means no bound.
void InetCtrl::SetMaxBodySize(int64_t bytes) {
  if (bytes < 0) rt::Raise(rt::err::kInvalidPropertyValue, "MaxBodySize is 0 or more", kSource);
  impl_->settings.maxBodySize = bytes;
}

void InetCtrl::SetSpoolFolder(std::string folder) {
  impl_->settings.spoolFolder = std::move(folder);
}

}  // namespace lienzo::inet
