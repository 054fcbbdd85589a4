#include "platform/inet/inet_ctrl.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/error.h"
#include "platform/inet/inet_ctrl_impl.h"

namespace lienzo::inet {

// --- Impl: what only this backend does (the rest is inet_ctrl_state.cpp) ----

InetCtrl::Impl::~Impl() {
  Cancel();
}

void InetCtrl::Impl::Conclude() {
  const TransferOutcome outcome = transfer->outcome();
  if (outcome.state == state::kCompleted) reader.Offer(transfer->TakeBody());
  transfer.reset();
  Settle(outcome.responseCode, outcome.responseInfo, outcome.contentType);
}

void InetCtrl::Impl::Stop() {
  if (transfer && !transfer->finished()) engine->Remove(transfer->easy());
  transfer.reset();
}

void InetCtrl::Impl::Execute(std::optional<std::string> address, std::string_view operation,
                             std::string& body, std::string_view headers,
                             std::unique_ptr<BodySource>& source) {
  Request request = CheckRequest(address, operation, body, headers);
  if (settings.access == AccessType::NamedProxy) {
    if (settings.proxy.empty()) InvalidCall("AccessType 2 needs a Proxy");
    if (settings.proxy.find('\0') != std::string::npos) {
      InvalidCall("The proxy holds a NUL character");
    }
  }

  TransferOptions options;
  options.url = request.target;
  options.method = request.method;
  options.headerLines = std::move(request.headerLines);
  options.settings = settings;
  options.body = std::move(body);
  options.source = std::move(source);
  // The body is the caller's again on every way out below that raises.
  auto giveBack = [&] {
    body = std::move(options.body);
    source = std::move(options.source);
  };

  const uint64_t id = serial + 1;
  auto report = Poster(id);
  std::unique_ptr<Transfer> next;
  try {
    if (!engine) engine = CurlEngine::Acquire();
    next = std::make_unique<Transfer>(std::move(options), report, report, ProgressPoster(id));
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
  Begin(request);
}

// --- InetCtrl: what only this backend does (the rest is inet_ctrl_facade.cpp) ---

bool InetCtrl::StoreBody(const std::string& path) {
  return impl_->reader.StoreAs(path);
}

}  // namespace lienzo::inet
