#include "platform/inet/transfer.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/core/error.h"
#include "platform/inet/header_lines.h"
#include "platform/inet/inet_ctrl_state.h"
#include "platform/inet/inet_states.h"

namespace lienzo::inet {
namespace {

constexpr const char* kUserAgent = "Lienzo-InetCtrl/0.1";
constexpr const char* kProtocols = "http,https";

void Check(CURLcode rc, const char* what) {
  if (rc == CURLE_OK) return;
  rt::Raise(
      rc == CURLE_OUT_OF_MEMORY ? rt::err::kOutOfMemory : rt::err::kInvalidCall,
      std::string("The request could not be set up (") + what + "): " + curl_easy_strerror(rc),
      "InetCtrl");
}

template <typename T>
void Set(CURL* easy, CURLoption option, T value, const char* what) {
  Check(curl_easy_setopt(easy, option, value), what);
}

// libcurl's words for the failure, its detail, and the system's reason when
// the detail leaves it out: "Failed to connect to ... : Couldn't connect to
// server" says nothing of the refusal that "Connection refused" names.
std::string DescribeFailure(CURLcode result, const char* detail, int osError) {
  const std::string summary = curl_easy_strerror(result);
  std::string info = summary;
  std::string more = detail ? detail : "";
  if (!more.empty() && more != summary) {
    // The detail often ends with the summary again.
    if (more.size() > summary.size() + 2 && more.ends_with(": " + summary)) {
      more.resize(more.size() - summary.size() - 2);
    }
    info += ": " + more;
  }
  if (osError != 0) {
    const std::string reason = std::strerror(osError);
    if (info.find(reason) == std::string::npos) info += ": " + reason;
  }
  return info;
}

}  // namespace

Transfer::Transfer(TransferOptions&& options, StateSink onState, DoneSink onDone,
                   ProgressSink onProgress)
    : options_(std::move(options)),
      onState_(std::move(onState)),
      onDone_(std::move(onDone)),
      onProgress_(std::move(onProgress)) {
  // Nothing above can fail (moves only); whatever fails from here on hands
  // the body back, so a refused request never loses it.
  try {
    body_ = BodySpool(options_.settings.memoryLimit, options_.settings.spoolFolder);
    easy_.reset(curl_easy_init());
    if (!easy_) rt::Raise(rt::err::kOutOfMemory, "No request could be set up", "InetCtrl");
    SetOptions();
  } catch (...) {
    ReturnBody(options);
    throw;
  }
}

Transfer::~Transfer() = default;

void Transfer::ReturnBody(TransferOptions& options) noexcept {
  // The handle may point at the body it is losing: it must never run now.
  easy_.reset();
  options.body = std::move(options_.body);
  options.source = std::move(options_.source);
}

void Transfer::SetOptions() {
  CURL* e = easy_.get();
  Set(e, CURLOPT_URL, options_.url.c_str(), "address");
  // Only the web: neither the first address nor any redirect may reach files
  // or other protocols.
  Set(e, CURLOPT_PROTOCOLS_STR, kProtocols, "protocols");
  Set(e, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols, "redirect protocols");
  Set(e, CURLOPT_FOLLOWLOCATION, 1L, "redirects");
  Set(e, CURLOPT_MAXREDIRS, static_cast<long>(options_.maxRedirects), "redirect limit");
  Set(e, CURLOPT_NOSIGNAL, 1L, "signals");
  Set(e, CURLOPT_USERAGENT, kUserAgent, "user agent");
  Set(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.settings.connectTimeout.count()),
      "connect time-out");
  // The no-progress time-out is watched in Progress(); libcurl's own speed
  // check stays on as well because it wakes a stalled transfer every second,
  // which is what lets Progress() see the stall.
  Set(e, CURLOPT_LOW_SPEED_LIMIT, 1L, "progress time-out");
  Set(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.settings.progressTimeout.count()),
      "progress time-out");
  // A body past the bound fails at its announced length already; OnBody
  // also counts what arrives, for bodies that announce none.
  if (options_.settings.maxBodySize > 0) {
    Set(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.settings.maxBodySize),
        "body size bound");
  }
  // Certificates are always checked; a host may only add trust anchors.
  Set(e, CURLOPT_SSL_VERIFYPEER, 1L, "certificate check");
  Set(e, CURLOPT_SSL_VERIFYHOST, 2L, "host name check");
  if (!options_.settings.caFile.empty())
    Set(e, CURLOPT_CAINFO, options_.settings.caFile.c_str(), "trust anchors");
  switch (options_.settings.access) {
    case AccessType::Default:
      break;  // libcurl reads http_proxy, https_proxy, all_proxy and no_proxy
    case AccessType::Direct:
      Set(e, CURLOPT_PROXY, "", "proxy");
      break;
    case AccessType::NamedProxy:
      Set(e, CURLOPT_PROXY, options_.settings.proxy.c_str(), "proxy");
      break;
  }

  for (const auto& line : options_.headerLines) {
    if (!headers_.Append(line.c_str())) rt::Raise(rt::err::kOutOfMemory);
  }
  // An empty Expect: header keeps libcurl from waiting for "100 Continue"
  // before a larger body, which servers that never send it would stall.
  if (!HasHeader(options_.headerLines, "Expect") && !headers_.Append("Expect:")) {
    rt::Raise(rt::err::kOutOfMemory);
  }
  Set(e, CURLOPT_HTTPHEADER, headers_.get(), "headers");

  if (options_.method == "POST") {
    Set(e, CURLOPT_POST, 1L, "method");
    if (options_.source) {
      // Pulled as the connection takes it; Content-Length is the source's size.
      Set(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options_.source->size()), "body");
      Set(e, CURLOPT_READFUNCTION, &Transfer::OnRead, "body");
      Set(e, CURLOPT_READDATA, static_cast<void*>(this), "body");
      Set(e, CURLOPT_SEEKFUNCTION, &Transfer::OnSeek, "body");
      Set(e, CURLOPT_SEEKDATA, static_cast<void*>(this), "body");
    } else {
      // The size first, so the body is not taken for a C string; libcurl reads
      // it in place (this object keeps it alive), and Content-Length follows.
      Set(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options_.body.size()), "body");
      Set(e, CURLOPT_POSTFIELDS, options_.body.data(), "body");
    }
  } else if (options_.method == "HEAD") {
    Set(e, CURLOPT_NOBODY, 1L, "method");
  } else {
    Set(e, CURLOPT_HTTPGET, 1L, "method");
  }

  Set(e, CURLOPT_ERRORBUFFER, errorText_, "error text");
  Set(e, CURLOPT_OPENSOCKETFUNCTION, &Transfer::OpenSocket, "socket");
  Set(e, CURLOPT_OPENSOCKETDATA, static_cast<void*>(this), "socket");
  Set(e, CURLOPT_PREREQFUNCTION, &Transfer::BeforeRequest, "progress");
  Set(e, CURLOPT_PREREQDATA, static_cast<void*>(this), "progress");
  Set(e, CURLOPT_XFERINFOFUNCTION, &Transfer::Progress, "progress");
  Set(e, CURLOPT_XFERINFODATA, static_cast<void*>(this), "progress");
  Set(e, CURLOPT_NOPROGRESS, 0L, "progress");
  Set(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader, "headers");
  Set(e, CURLOPT_HEADERDATA, static_cast<void*>(this), "headers");
  Set(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody, "body");
  Set(e, CURLOPT_WRITEDATA, static_cast<void*>(this), "body");
}

void Transfer::Reach(int16_t state) {
  // Every state up to `state` is reported, each once: callers may rely on the
  // sequence having no gaps, whether or not the connection was new.
  while (reached_ < state) {
    ++reached_;
    if (onState_) onState_(reached_);
  }
}

// Nothing may unwind through libcurl's C frames: a failure inside a callback
// (only memory can run out there) ends the transfer instead.
template <typename R, typename Fn>
R Transfer::Guarded(void* self, R failed, Fn&& fn) noexcept {
  auto* t = static_cast<Transfer*>(self);
  try {
    return fn(*t);
  } catch (...) {
    t->callbackFailed_ = true;
    return failed;
  }
}

curl_socket_t Transfer::OpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
  return Guarded(self, CURL_SOCKET_BAD, [&](Transfer& t) {
    t.Reach(state::kConnecting);
    // Close-on-exec: a process the host starts later must not inherit it.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  });
}

int Transfer::BeforeRequest(void* self, char*, char*, int, int) {
  return Guarded(self, int{CURL_PREREQFUNC_ABORT}, [&](Transfer& t) {
    t.Reach(state::kRequesting);
    // Connecting has its own time-out; from here on the clock is the progress one.
    t.watching_ = true;
    t.lastMove_ = std::chrono::steady_clock::now();
    t.windowStart_ = t.lastMove_;
    t.windowBytes_ = t.lastDown_ + t.lastUp_;
    return int{CURL_PREREQFUNC_OK};
  });
}

void Transfer::ReportProgress(curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                              curl_off_t ulNow) {
  if (!onProgress_) return;
  // A direction that carries nothing (a GET's request body) is not reported.
  if (ulTotal > 0 || ulNow > 0) onProgress_(rt::TransferDirection::Upload, ulNow, ulTotal);
  if (dlTotal > 0 || dlNow > 0) onProgress_(rt::TransferDirection::Download, dlNow, dlTotal);
}

int Transfer::Progress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                       curl_off_t ulNow) {
  return Guarded(self, 1, [&](Transfer& t) {
    if (ulTotal > 0 && ulNow >= ulTotal) t.Reach(state::kRequestSent);
    t.ReportProgress(dlTotal, dlNow, ulTotal, ulNow);
    if (!t.watching_) return 0;
    // libcurl's speed check averages over several seconds, so a burst before a
    // stall would hide it; "no byte moved for the whole time-out" is exact.
    const auto now = std::chrono::steady_clock::now();
    if (dlNow != t.lastDown_ || ulNow != t.lastUp_) {
      t.lastDown_ = dlNow;
      t.lastUp_ = ulNow;
      t.lastMove_ = now;
    } else if (now - t.lastMove_ >= t.options_.settings.progressTimeout) {
      t.stalled_ = true;
      return 1;  // libcurl ends the transfer; TransferFinished says why
    }
    // The low-speed rule, over whole windows of lowSpeedTime: a peer that
    // keeps the line alive with a byte now and then is timed out too.
    const int64_t limit = t.options_.settings.lowSpeedLimit;
    if (limit > 0 && now - t.windowStart_ >= t.options_.settings.lowSpeedTime) {
      const curl_off_t moved = dlNow + ulNow - t.windowBytes_;
      if (moved < limit * t.options_.settings.lowSpeedTime.count()) {
        t.tooSlow_ = true;
        return 1;
      }
      t.windowStart_ = now;
      t.windowBytes_ = dlNow + ulNow;
    }
    return 0;
  });
}

size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  const size_t n = size * count;
  return Guarded(self, size_t{0}, [&](Transfer& t) {
    t.Reach(state::kReceiving);
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
      // "HTTP/1.1 404 Not Found": the reason is what follows the code.
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
      const size_t sp1 = line.find(' ');
      const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
      t.reason_ = sp2 == std::string_view::npos ? std::string() : std::string(line.substr(sp2 + 1));
    }
    return n;
  });
}

size_t Transfer::OnBody(char* data, size_t size, size_t count, void* self) {
  const size_t n = size * count;
  return Guarded(self, size_t{0}, [&](Transfer& t) {
    t.Reach(state::kResponseReceived);
    if (t.options_.settings.maxBodySize > 0 &&
        t.body_.size() + n > static_cast<uint64_t>(t.options_.settings.maxBodySize)) {
      t.tooLarge_ = true;
      return size_t{0};
    }
    // A short count makes libcurl end the transfer with a write error.
    return t.body_.Append(data, n) ? n : size_t{0};
  });
}

size_t Transfer::OnRead(char* data, size_t size, size_t count, void* self) {
  const size_t n = size * count;
  return Guarded(self, size_t{CURL_READFUNC_ABORT}, [&](Transfer& t) -> size_t {
    const size_t got = t.options_.source->Read(data, n, &t.sourceFailure_);
    if (got == BodySource::kFailed) {
      if (t.sourceFailure_.empty()) t.sourceFailure_ = "the request body could not be read";
      return CURL_READFUNC_ABORT;
    }
    return got;
  });
}

int Transfer::OnSeek(void* self, curl_off_t offset, int origin) {
  return Guarded(self, int{CURL_SEEKFUNC_FAIL}, [&](Transfer& t) -> int {
    if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
    return t.options_.source->Rewind() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
  });
}

void Transfer::TransferFinished(CURLcode result) noexcept {
  finished_ = true;
  try {
    Conclude(result);
  } catch (...) {
    outcome_.state = state::kFailed;
    outcome_.responseCode = CURLE_OUT_OF_MEMORY;
    body_ = BodySpool(0);
  }
  try {
    // libcurl need not call the progress function after the last bytes:
    // what moved in the end is reported before the end itself.
    if (outcome_.state == state::kCompleted) {
      curl_off_t dlNow = 0, dlTotal = 0, ulNow = 0, ulTotal = 0;
      curl_easy_getinfo(easy_.get(), CURLINFO_SIZE_DOWNLOAD_T, &dlNow);
      curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &dlTotal);
      curl_easy_getinfo(easy_.get(), CURLINFO_SIZE_UPLOAD_T, &ulNow);
      curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_UPLOAD_T, &ulTotal);
      ReportProgress(std::max<curl_off_t>(dlTotal, 0), dlNow, std::max<curl_off_t>(ulTotal, 0),
                     ulNow);
    }
    if (onDone_) onDone_(outcome_.state);
  } catch (...) {
    // Without memory for the notification nothing more can be done here;
    // Cancel or destroying the component still ends the request.
  }
}

void Transfer::Conclude(CURLcode result) {
  if (result == CURLE_OK && !body_.Finish()) result = CURLE_WRITE_ERROR;
  if (result == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    Reach(state::kResponseReceived);
    outcome_.state = state::kCompleted;
    outcome_.responseCode = static_cast<int32_t>(status);
    outcome_.responseInfo = reason_;
    char* type = nullptr;
    if (curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) {
      outcome_.contentType = type;
    }
  } else if (!sourceFailure_.empty()) {
    // The body could not be sent as announced: the request was abandoned.
    outcome_.state = state::kFailed;
    outcome_.responseCode = static_cast<int32_t>(CURLE_ABORTED_BY_CALLBACK);
    outcome_.responseInfo = sourceFailure_;
    body_ = BodySpool(0);
  } else if (callbackFailed_) {
    outcome_.state = state::kFailed;
    outcome_.responseCode = CURLE_OUT_OF_MEMORY;
    outcome_.responseInfo = "Out of memory while the response arrived";
    body_ = BodySpool(0);
  } else if (tooLarge_ || result == CURLE_FILESIZE_EXCEEDED) {
    outcome_.state = state::kFailed;
    outcome_.responseCode = kBodyTooLarge;
    outcome_.responseInfo = BodyTooLargeInfo(options_.settings.maxBodySize);
    body_ = BodySpool(0);
  } else if (tooSlow_ && result == CURLE_ABORTED_BY_CALLBACK) {
    outcome_.state = state::kFailed;
    outcome_.responseCode = CURLE_OPERATION_TIMEDOUT;
    outcome_.responseInfo = std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)) +
                            ": fewer than " + std::to_string(options_.settings.lowSpeedLimit) +
                            " bytes a second for " +
                            std::to_string(options_.settings.lowSpeedTime.count()) + " s";
    body_ = BodySpool(0);
  } else if (stalled_ && result == CURLE_ABORTED_BY_CALLBACK) {
    outcome_.state = state::kFailed;
    outcome_.responseCode = CURLE_OPERATION_TIMEDOUT;
    outcome_.responseInfo = std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)) +
                            ": nothing moved for " +
                            std::to_string(options_.settings.progressTimeout.count()) + " s";
    body_ = BodySpool(0);
  } else {
    outcome_.state = state::kFailed;
    outcome_.responseCode = static_cast<int32_t>(result);
    long osError = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_OS_ERRNO, &osError);
    outcome_.responseInfo = result == CURLE_WRITE_ERROR && !body_.error().empty()
                                ? body_.error()
                                : DescribeFailure(result, errorText_, static_cast<int>(osError));
    body_ = BodySpool(0);  // a failed transfer has no body to offer
  }
}

}  // namespace lienzo::inet
