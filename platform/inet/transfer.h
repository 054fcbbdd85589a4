#pragma once
// One HTTP exchange on a libcurl easy handle: the options every request gets,
// the callbacks that watch its progress and collect its body, and its outcome.
// Progress is only recorded and reported through `onState` and `onProgress`,
// which must not call back into the transfer or the engine (InetCtrl posts
// them to the loop).
#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/inet/body_source.h"
#include "platform/inet/body_spool.h"
#include "platform/inet/curl_engine.h"
#include "platform/inet/curl_handles.h"
#include "platform/inet/inet_ctrl.h"
#include "platform/inet/transfer_settings.h"

namespace lienzo::inet {

struct TransferOptions {
  std::string url;
  std::string method;  // "GET", "POST" or "HEAD"
  std::string body;    // POST only; sent as is, with its length
  // POST only, in place of `body`: read while it is sent.
  std::unique_ptr<BodySource> source;
  std::vector<std::string> headerLines;
  TransferSettings settings;
  int maxRedirects = 10;
};

struct TransferOutcome {
  int16_t state = 0;         // 11 failed, 12 completed
  int32_t responseCode = 0;  // HTTP status (12) or the transfer library's error (11)
  std::string responseInfo;  // reason phrase (12) or what went wrong (11)
  std::string contentType;   // the response's Content-Type header (12), empty without one
};

class Transfer final : public CurlEngine::Client {
 public:
  using StateSink = std::function<void(int16_t state)>;
  using DoneSink = std::function<void(int16_t terminalState)>;
  // How far the request has got in one direction; called as libcurl reports
  // it, so like onState it must only record (InetCtrl posts it to the loop).
  using ProgressSink =
      std::function<void(rt::TransferDirection direction, int64_t bytes, int64_t total)>;

  // Throws rt::Error when libcurl cannot make the handle or refuses an
  // option; `options` then keeps its body and source, and is otherwise
  // moved from.
  Transfer(TransferOptions&& options, StateSink onState, DoneSink onDone,
           ProgressSink onProgress = {});
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer();

  CURL* easy() const { return easy_.get(); }
  bool finished() const { return finished_; }
  const TransferOutcome& outcome() const { return outcome_; }
  // The received body; valid once finished with state 12.
  BodySpool TakeBody() { return std::move(body_); }

  // Hands the request's body and source back to `options`, for a transfer
  // that was made but never started (the engine refused it). It cannot be
  // started after that.
  void ReturnBody(TransferOptions& options) noexcept;

  void TransferFinished(CURLcode result) noexcept override;

 private:
  void Reach(int16_t state);
  void ReportProgress(curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow);
  void Conclude(CURLcode result);
  template <typename R, typename Fn>
  static R Guarded(void* self, R failed, Fn&& fn) noexcept;
  void SetOptions();
  static curl_socket_t OpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
  static int BeforeRequest(void* self, char*, char*, int, int);
  static int Progress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                      curl_off_t ulNow);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static size_t OnRead(char* data, size_t size, size_t count, void* self);
  static int OnSeek(void* self, curl_off_t offset, int origin);

  TransferOptions options_;
  StateSink onState_;
  DoneSink onDone_;
  ProgressSink onProgress_;
  CurlEasy easy_;
  CurlSlist headers_;
  BodySpool body_;
  std::string reason_;         // of the latest status line
  std::string sourceFailure_;  // why the body source stopped the request
  // No-progress watch: armed once connected, reset whenever a byte moves.
  bool watching_ = false;
  bool stalled_ = false;
  bool tooSlow_ = false;
  bool tooLarge_ = false;
  // Low-speed watch: the bytes moved and the time when the current window began.
  curl_off_t windowBytes_ = 0;
  std::chrono::steady_clock::time_point windowStart_;
  bool callbackFailed_ = false;
  curl_off_t lastDown_ = 0;
  curl_off_t lastUp_ = 0;
  std::chrono::steady_clock::time_point lastMove_;
  int16_t reached_ = 1;  // the transfer starts resolving
  bool finished_ = false;
  TransferOutcome outcome_;
  char errorText_[CURL_ERROR_SIZE] = {};
};

}  // namespace lienzo::inet
