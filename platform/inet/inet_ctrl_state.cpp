#include "platform/inet/inet_ctrl_state.h"

#include <utility>

#include "lienzo/message_loop.h"
#include "platform/core/ascii.h"
#include "platform/core/error.h"
#include "platform/inet/header_lines.h"
#include "platform/inet/inet_states.h"

namespace lienzo::inet {

void InvalidCall(std::string description) {
  rt::Raise(rt::err::kInvalidCall, std::move(description), "InetCtrl");
}

void InetCtrlState::Cancel() {
  if (!executing) return;
  Stop();
  ++serial;  // whatever is still queued for it is now stale
  EndBusy();
}

InetCtrlState::Request InetCtrlState::CheckRequest(const std::optional<std::string>& address,
                                                   std::string_view operation,
                                                   const std::string& body,
                                                   std::string_view headers) const {
  if (executing) {
    rt::Raise(rt::err::kStillExecuting, rt::DescribeError(rt::err::kStillExecuting), "InetCtrl");
  }
  Request request;
  request.method = operation.empty() ? std::string("GET") : rt::AsciiUpper(operation);
  const std::string& method = request.method;
  if (method != "GET" && method != "POST" && method != "HEAD") {
    InvalidCall("Execute knows the operations GET, POST and HEAD, not \"" + std::string(operation) +
                "\"");
  }
  request.given = address && !address->empty();
  request.target = request.given ? *address : url;
  if (request.target.empty()) InvalidCall("There is no address to fetch: URL is empty");
  CheckAddress(request.target);
  request.headerLines = ParseExtraHeaders(headers);
  if (method != "POST" && !body.empty()) InvalidCall("Only a POST request carries a body");
  return request;
}

void InetCtrlState::Begin(const Request& request) {
  if (request.given) url = request.target;
  responseCode = 0;
  responseInfo.clear();
  executing = true;
  rt::MessageLoop::Current().AddBusy();
}

void InetCtrlState::Post(uint64_t forSerial, int16_t state) {
  std::weak_ptr<InetCtrlState> weak = weak_from_this();
  rt::MessageLoop::Current().Post([weak, forSerial, state] {
    if (auto self = weak.lock()) self->Deliver(forSerial, state);
  });
}

std::function<void(int16_t)> InetCtrlState::Poster(uint64_t forSerial) {
  std::weak_ptr<InetCtrlState> weak = weak_from_this();
  return [weak, forSerial](int16_t state) {
    if (auto self = weak.lock()) self->Post(forSerial, state);
  };
}

void InetCtrlState::Deliver(uint64_t forSerial, int16_t state) {
  // A cancelled or replaced request's notifications are stale.
  if (forSerial != serial || !executing) return;
  if (state == state::kFailed || state == state::kCompleted) Conclude();
  // A copy: the handler may replace itself or destroy the component.
  auto call = handler;
  if (call) call(state);
}

void InetCtrlState::Settle(int32_t code, std::string info) {
  responseCode = code;
  responseInfo = std::move(info);
  EndBusy();
}

void InetCtrlState::EndBusy() {
  if (!executing) return;
  executing = false;
  rt::MessageLoop::Current().RemoveBusy();
}

}  // namespace lienzo::inet
