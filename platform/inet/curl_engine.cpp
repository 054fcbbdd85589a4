/*
 * Joins libcurl's multi handle to the message loop. libcurl names the sockets and the timeout it
 * wants through OnSocket and OnTimer; when the loop sees one ready or due, Action hands the event
 * to libcurl, and Drain then tells the clients whose transfers ended. active_ holds the handles
 * now in the multi handle, and Add, Remove, Drain and the destructor keep it so.
 */
#include "platform/inet/curl_engine.h"

#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include "lienzo/message_loop.h"
#include "platform/core/error.h"

namespace lienzo::inet {
namespace {

void GlobalInit() {
  static std::once_flag once;
  // When the start fails the exception leaves call_once with the flag unset, so the next engine
  // tries again.
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      rt::Raise(rt::err::kOutOfMemory, "The transfer library could not start", "InetCtrl");
    }
  });
}

}  // namespace

std::shared_ptr<CurlEngine> CurlEngine::Acquire() {
  // A weak pointer, so the engine goes with its last holder and the next call makes a new one.
  static std::weak_ptr<CurlEngine> current;
  if (auto engine = current.lock()) return engine;
  std::shared_ptr<CurlEngine> engine(new CurlEngine());
  current = engine;
  return engine;
}

CurlEngine::CurlEngine() {
  GlobalInit();
  multi_.reset(curl_multi_init());
  if (!multi_) rt::Raise(rt::err::kOutOfMemory, "No transfer could be set up", "InetCtrl");
  curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETFUNCTION, &CurlEngine::OnSocket);
  curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_.get(), CURLMOPT_TIMERFUNCTION, &CurlEngine::OnTimer);
  curl_multi_setopt(multi_.get(), CURLMOPT_TIMERDATA, this);
}

CurlEngine::~CurlEngine() {
  for (CURL* easy : active_) curl_multi_remove_handle(multi_.get(), easy);
  active_.clear();
  multi_.reset();  // may still report sockets to forget, through OnSocket
  auto& loop = rt::MessageLoop::Current();
  // The loop's callbacks hold a bare pointer to this engine, so none may outlive it. OnSocket has
  // already taken out the sockets libcurl reported during the cleanup.
  for (int fd : watched_) loop.Unwatch(fd);
  if (timerArmed_) loop.CancelTimer();
}

// The client is not owned: it must live until TransferFinished or Remove. No transfer work is done
// here; adding the handle makes libcurl ask for a timer, and the loop takes it from there.
void CurlEngine::Add(CURL* easy, Client* client) {
  curl_easy_setopt(easy, CURLOPT_PRIVATE, static_cast<void*>(client));
  const CURLMcode rc = curl_multi_add_handle(multi_.get(), easy);
  if (rc != CURLM_OK) {
    rt::Raise(rc == CURLM_OUT_OF_MEMORY ? rt::err::kOutOfMemory : rt::err::kInvalidCall,
              std::string("The request could not be started: ") + curl_multi_strerror(rc),
              "InetCtrl");
  }
  active_.insert(easy);
}

void CurlEngine::Remove(CURL* easy) {
  // A transfer that has finished is no longer in active_, so removing it again does nothing.
  if (active_.erase(easy) == 0) return;
  curl_multi_remove_handle(multi_.get(), easy);
}

int CurlEngine::OnSocket(CURL*, curl_socket_t fd, int what, void* self, void*) {
  auto* engine = static_cast<CurlEngine*>(self);
  auto& loop = rt::MessageLoop::Current();
  if (what == CURL_POLL_REMOVE) {
    engine->watched_.erase(fd);
    loop.Unwatch(fd);
    return 0;
  }
  uint32_t events = 0;
  if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) events |= rt::kFdRead;
  if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) events |= rt::kFdWrite;
  engine->watched_.insert(fd);
  loop.Watch(fd, events, [engine](int readyFd, uint32_t ready) {
    // A mask left at 0 makes libcurl check the socket's state itself.
    int mask = 0;
    if (ready & rt::kFdRead) mask |= CURL_CSELECT_IN;
    if (ready & rt::kFdWrite) mask |= CURL_CSELECT_OUT;
    engine->Action(readyFd, mask);
  });
  return 0;
}

int CurlEngine::OnTimer(CURLM*, long timeoutMs, void* self) {
  // Only re-arms: acting from inside libcurl's own call is not allowed.
  auto* engine = static_cast<CurlEngine*>(self);
  auto& loop = rt::MessageLoop::Current();
  // libcurl passes -1 to drop its timer; 0 means at once, and still goes through the loop.
  if (timeoutMs < 0) {
    if (engine->timerArmed_) loop.CancelTimer();
    engine->timerArmed_ = false;
    return 0;
  }
  engine->timerArmed_ = true;
  loop.SetTimer(std::chrono::milliseconds(timeoutMs), [engine] {
    // Cleared before Action, because libcurl may call OnTimer during it and arm the next timeout;
    // clearing afterwards would wipe out that mark.
    engine->timerArmed_ = false;
    engine->Action(CURL_SOCKET_TIMEOUT, 0);
  });
  return 0;
}

void CurlEngine::Action(curl_socket_t fd, int events) {
  int running = 0;
  curl_multi_socket_action(multi_.get(), fd, events, &running);
  Drain();
}

void CurlEngine::Drain() {
  // Copy the messages first: removing a handle invalidates what info_read
  // returned for it.
  std::vector<std::pair<CURL*, CURLcode>> done;
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &left)) {
    if (msg->msg == CURLMSG_DONE) done.emplace_back(msg->easy_handle, msg->data.result);
  }
  for (auto [easy, result] : done) {
    if (active_.erase(easy) == 0) continue;
    void* client = nullptr;
    // The client comes back as the same Client pointer that Add stored. The handle leaves the
    // multi handle before the client hears, so the client finds its transfer already detached.
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &client);
    curl_multi_remove_handle(multi_.get(), easy);
    if (client) static_cast<Client*>(client)->TransferFinished(result);
  }
}

}  // namespace lienzo::inet
