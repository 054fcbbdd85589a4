#include "platform/inet/inet_ctrl_state.h"

#include <algorithm>
#include <string>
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

namespace {

bool IsHostChar(unsigned char c) {
  // Letters, digits, '-', '.', '_', a percent escape's '%', and the bytes of
  // a name in another script (UTF-8), which the resolver judges.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '%' || c >= 0x80;
}

bool IsIpv6Char(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
         c == '.';
}

[[noreturn]] void NotAnAddress(const std::string& address, const std::string& why) {
  InvalidCall("\"" + address + "\" is not an address that can be fetched (" + why + ")");
}

}  // namespace

void CheckAddress(const std::string& address) {
  if (address.find('\0') != std::string::npos) InvalidCall("The address holds a NUL character");
  const std::string upper = rt::AsciiUpper(address);
  size_t at = 0;
  if (upper.rfind("HTTP://", 0) == 0) {
    at = 7;
  } else if (upper.rfind("HTTPS://", 0) == 0) {
    at = 8;
  } else {
    InvalidCall("Only http and https addresses can be fetched, not \"" + address + "\"");
  }
  for (const char c : address) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) NotAnAddress(address, "it holds blanks or control characters");
  }
  const size_t end = address.find_first_of("/?#", at);
  std::string authority = address.substr(at, end == std::string::npos ? end : end - at);
  const size_t user = authority.rfind('@');
  if (user != std::string::npos) authority.erase(0, user + 1);
  std::string host = authority;
  std::string port;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) NotAnAddress(address, "an IPv6 address without its ']'");
    host = authority.substr(1, close - 1);
    if (host.empty() || !std::all_of(host.begin(), host.end(), [](char c) {
          return IsIpv6Char(static_cast<unsigned char>(c));
        })) {
      NotAnAddress(address, "a malformed IPv6 address");
    }
    const std::string rest = authority.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') NotAnAddress(address, "text after the IPv6 address");
    if (!rest.empty()) port = rest.substr(1);
  } else {
    const size_t colon = authority.find(':');
    if (colon != std::string::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    if (host.empty()) NotAnAddress(address, "no host");
    if (!std::all_of(host.begin(), host.end(),
                     [](char c) { return IsHostChar(static_cast<unsigned char>(c)); })) {
      NotAnAddress(address, "the host \"" + host + "\" holds characters no host name has");
    }
  }
  if (!port.empty()) {
    const bool digits = port.size() <= 5 && std::all_of(port.begin(), port.end(), [](char c) {
                          return c >= '0' && c <= '9';
                        });
    if (!digits || std::stoi(port) < 1 || std::stoi(port) > 65535) {
      NotAnAddress(address, "the port \"" + port + "\" is not 1 to 65535");
    }
  }
}

std::string BodyTooLargeInfo(int64_t bound) {
  return "Maximum file size exceeded: the body passes " + std::to_string(bound) +
         " bytes, the most that is accepted";
}

void InetCtrlState::Cancel() {
  // Makes a repeated Cancel harmless, as from the component's destructor and then Impl's.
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
  // An address of "" counts as none, so the stored URL is used and stays as it is.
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
  responseContentType.clear();
  for (ProgressSlot& slot : progress_) slot = ProgressSlot{};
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

void InetCtrlState::NoteProgress(uint64_t forSerial, rt::TransferDirection direction, int64_t bytes,
                                 int64_t total) {
  if (forSerial != serial || !executing) return;
  ProgressSlot& slot = progress_[static_cast<size_t>(direction)];
  if (slot.bytes == bytes && slot.total == total) return;
  slot.bytes = bytes;
  slot.total = total;
  rt::TransferProgress progress;
  progress.direction = direction;
  progress.bytes = bytes;
  progress.total = total;
  std::weak_ptr<InetCtrlState> weak = weak_from_this();
  rt::MessageLoop::Current().Post([weak, forSerial, progress] {
    if (auto self = weak.lock()) self->DeliverProgress(forSerial, progress);
  });
}

InetCtrlState::ProgressSink InetCtrlState::ProgressPoster(uint64_t forSerial) {
  std::weak_ptr<InetCtrlState> weak = weak_from_this();
  return [weak, forSerial](rt::TransferDirection direction, int64_t bytes, int64_t total) {
    if (auto self = weak.lock()) self->NoteProgress(forSerial, direction, bytes, total);
  };
}

void InetCtrlState::DeliverProgress(uint64_t forSerial, const rt::TransferProgress& progress) {
  if (forSerial != serial || !executing) return;
  // A copy: the handler may replace itself or destroy the component.
  auto call = progressHandler;
  if (call) call(progress);
}

void InetCtrlState::Deliver(uint64_t forSerial, int16_t state) {
  // A cancelled or replaced request's notifications are stale.
  if (forSerial != serial || !executing) return;
  // Conclude comes before the handler, which so finds the outcome set and the body handed over,
  // and can start a new request at once.
  if (state == state::kFailed || state == state::kCompleted) Conclude();
  // A copy: the handler may replace itself or destroy the component.
  auto call = handler;
  if (call) call(state);
}

void InetCtrlState::Settle(int32_t code, std::string info, std::string contentType) {
  responseCode = code;
  responseInfo = std::move(info);
  responseContentType = std::move(contentType);
  EndBusy();
}

void InetCtrlState::EndBusy() {
  if (!executing) return;
  executing = false;
  rt::MessageLoop::Current().RemoveBusy();
}

}  // namespace lienzo::inet
