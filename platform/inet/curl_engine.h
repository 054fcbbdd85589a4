#pragma once
// libcurl's multi interface driven by the run time's message loop. One engine
// serves every transfer of the thread, because the loop has one single-shot
// timer and libcurl wants exactly one: the socket callback maps onto
// MessageLoop::Watch/Unwatch, the timer callback onto SetTimer/CancelTimer and
// does nothing else, and every action is followed by draining the finished
// transfers. Finished transfers leave the multi handle here, after libcurl has
// returned, never from inside one of its callbacks.
#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <set>

#include "platform/inet/curl_handles.h"

namespace lienzo::inet {

class CurlEngine {
 public:
  // Told when its transfer has finished and left the engine. It may only
  // record the outcome and post notifications; it must not call back into
  // the engine.
  class Client {
   public:
    virtual void TransferFinished(CURLcode result) = 0;

   protected:
    ~Client() = default;
  };

  // The thread's engine, made on first use and kept while anyone holds it.
  static std::shared_ptr<CurlEngine> Acquire();

  CurlEngine(const CurlEngine&) = delete;
  CurlEngine& operator=(const CurlEngine&) = delete;
  ~CurlEngine();

  // Starts `easy`; `client` hears of its end. Throws rt::Error when libcurl
  // refuses the handle.
  void Add(CURL* easy, Client* client);
  // Stops `easy` if it is still under way; its client hears nothing.
  void Remove(CURL* easy);

 private:
  CurlEngine();
  static int OnSocket(CURL* easy, curl_socket_t fd, int what, void* engine, void* socketData);
  static int OnTimer(CURLM* multi, long timeoutMs, void* engine);
  void Action(curl_socket_t fd, int events);
  void Drain();

  CurlMulti multi_;
  std::set<CURL*> active_;
  std::set<int> watched_;
  bool timerArmed_ = false;
};

}  // namespace lienzo::inet
