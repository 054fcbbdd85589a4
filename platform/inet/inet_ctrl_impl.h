#pragma once
#if defined(__EMSCRIPTEN__)
// In a web page the requests run on the browser's fetch.
#include "platform/inet/fetch_inet_ctrl_impl.h"
#else
// InetCtrl's state with libcurl: what both backends share (inet_ctrl_state.h)
// and the transfer under way on the transfer library's multi interface.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/inet/curl_engine.h"
#include "platform/inet/inet_ctrl.h"
#include "platform/inet/inet_ctrl_state.h"
#include "platform/inet/transfer.h"

namespace lienzo::inet {

struct InetCtrl::Impl final : InetCtrlState {
  ~Impl() override;

  // `source`, when not null, is the POST's body in place of `body`. Both are
  // taken only once the request has started: when this raises, they are as
  // they were.
  void Execute(std::optional<std::string> url, std::string_view operation, std::string& body,
               std::string_view headers, std::unique_ptr<BodySource>& source);

  // Taken when the first request starts: a component that never fetches
  // (a host showing local files) never loads or starts the transfer library.
  std::shared_ptr<CurlEngine> engine;

  // The request under way: from Execute until its 11 or 12 is delivered.
  std::unique_ptr<Transfer> transfer;

 private:
  void Conclude() override;
  void Stop() override;
};

}  // namespace lienzo::inet
#endif
