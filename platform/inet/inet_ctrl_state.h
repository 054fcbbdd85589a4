#pragma once
// What InetCtrl's two backends (libcurl's in inet_ctrl.cpp, the browser's
// fetch in fetch_inet_ctrl.cpp) hold and do alike: the settings, the request
// under way as the caller sees it, the outcome, the readable body, and the
// notifications posted to the run time's queue. Each backend's Impl derives
// from it and adds how a request runs. Posted notifications hold the state
// weakly, so a component destroyed before they run simply drops them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lienzo/site.h"
#include "platform/inet/body_reader.h"
#include "platform/inet/transfer_settings.h"

namespace lienzo::inet {

struct InetCtrlState : std::enable_shared_from_this<InetCtrlState> {
  InetCtrlState() = default;
  InetCtrlState(const InetCtrlState&) = delete;
  InetCtrlState& operator=(const InetCtrlState&) = delete;
  virtual ~InetCtrlState() = default;

  // Stops the request under way at once; none of its notifications is
  // delivered afterwards.
  void Cancel();

  std::function<void(int16_t)> handler;
  std::function<void(const rt::TransferProgress&)> progressHandler;

  // The address Execute uses when it is given none, and the other settings,
  // used from the next Execute on.
  std::string url;
  TransferSettings settings;

  // The request under way: from Execute until its 11 or 12 is delivered.
  uint64_t serial = 0;  // tells the current request's notifications from stale ones
  bool executing = false;

  // The outcome of the last request delivered.
  int32_t responseCode = 0;
  std::string responseInfo;
  std::string responseContentType;  // its Content-Type header, as sent (12 only)

  // The body GetChunk reads, and one that waits for it to be read to the end.
  BodyReader reader;

 protected:
  // A request as Execute's arguments give it, checked.
  struct Request {
    std::string method;  // GET, POST or HEAD
    std::string target;  // the address to fetch
    bool given = false;  // the address was an argument: it becomes URL
    std::vector<std::string> headerLines;
  };
  // Error 35764 while a request is under way; error 5 for an unknown
  // operation, no address, one CheckAddress refuses, extra header lines
  // ParseExtraHeaders refuses, or a body on anything but a POST.
  Request CheckRequest(const std::optional<std::string>& address, std::string_view operation,
                       const std::string& body, std::string_view headers) const;
  // The request has started: busy until its 11 or 12 is delivered.
  void Begin(const Request& request);

  // Queues notification `state` of request `forSerial`.
  void Post(uint64_t forSerial, int16_t state);
  // Post for request `forSerial` as a callback that holds the state weakly.
  std::function<void(int16_t)> Poster(uint64_t forSerial);
  // Request `forSerial` has moved `bytes` of `total` (0: unknown) in
  // `direction`. Each change of the figures reaches progressHandler from the
  // queue, in order with the request's notifications, so always before its
  // 11 or 12.
  void NoteProgress(uint64_t forSerial, rt::TransferDirection direction, int64_t bytes,
                    int64_t total);
  using ProgressSink = std::function<void(rt::TransferDirection, int64_t bytes, int64_t total)>;
  // NoteProgress for request `forSerial` as a callback that holds the state weakly.
  ProgressSink ProgressPoster(uint64_t forSerial);
  // The request's outcome is known: sets ResponseCode, ResponseInfo and
  // the response's content type, and ends the busy time.
  void Settle(int32_t code, std::string info, std::string contentType = {});

 private:
  void Deliver(uint64_t forSerial, int16_t state);
  void DeliverProgress(uint64_t forSerial, const rt::TransferProgress& progress);
  void EndBusy();

  // The figures last noted for the request under way, by direction.
  struct ProgressSlot {
    int64_t bytes = -1;  // none yet
    int64_t total = 0;
  };
  ProgressSlot progress_[2];

  // Each backend's own: takes the finished request's outcome (and, for a 12,
  // its body into `reader`), then calls Settle.
  virtual void Conclude() = 0;
  // Each backend's own: abandons the request under way.
  virtual void Stop() = 0;
};

// Raises error 5 "Invalid procedure call or argument" from InetCtrl.
[[noreturn]] void InvalidCall(std::string description);

// The addresses either backend fetches: http or https, "://", a host (a name,
// an IPv4 address or a bracketed IPv6 one) with at most a port of 1 to 65535,
// then anything but blanks and control characters. Error 5, saying which
// part is wrong, for any other, before anything starts.
void CheckAddress(const std::string& address);

// The outcomes both backends give alike, as the transfer library numbers
// them: a body past MaxBodySize, one that could not be stored.
inline constexpr int32_t kBodyTooLarge = 63;
inline constexpr int32_t kBodyNotStored = 23;
std::string BodyTooLargeInfo(int64_t bound);

}  // namespace lienzo::inet
