#pragma once
#if defined(__EMSCRIPTEN__)
// In a web page the requests run on the browser's fetch.
#include "platform/inet/fetch_inet_ctrl_impl.h"
#else
// InetCtrl's state, shared by its C++ operations and its dispatch table.
// Posted notifications hold it weakly, so a component destroyed before they
// run simply drops them.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/inet/body_spool.h"
#include "platform/inet/curl_engine.h"
#include "platform/inet/inet_ctrl.h"
#include "platform/inet/transfer.h"
#include "platform/inet/transfer_settings.h"

namespace lienzo::inet {

struct InetCtrl::Impl : std::enable_shared_from_this<Impl> {
  ~Impl();

  // `source`, when not null, is the POST's body in place of `body`. Both are
  // taken only once the request has started: when this raises, they are as
  // they were.
  void Execute(std::optional<std::string> url, std::string_view operation, std::string& body,
               std::string_view headers, std::unique_ptr<BodySource>& source);
  rt::Variant GetChunk(int32_t size, ChunkKind kind);
  void Cancel();

  // Taken when the first request starts: a component that never fetches
  // (a host showing local files) never loads or starts the transfer library.
  std::shared_ptr<CurlEngine> engine;
  std::function<void(int16_t)> handler;

  // The address Execute uses when it is given none, and the other settings,
  // used from the next Execute on.
  std::string url;
  TransferSettings settings;

  // The request under way: from Execute until its 11 or 12 is delivered.
  std::unique_ptr<Transfer> transfer;
  uint64_t serial = 0;  // tells the current request's notifications from stale ones
  bool executing = false;

  // The outcome of the last request delivered.
  int32_t responseCode = 0;
  std::string responseInfo;

  // The body GetChunk reads, and one that waits for it to be read to the end.
  std::optional<BodySpool> readable;
  std::optional<BodySpool> waiting;

 private:
  void Post(uint64_t forSerial, int16_t state);
  void Deliver(uint64_t forSerial, int16_t state);
  void Conclude();
  void Offer(BodySpool body);
  void EndBusy();
};

}  // namespace lienzo::inet
#endif
