#pragma once
// InetCtrl: the control's asynchronous HTTP client. The control and the hosts
// reach it through the C++ members below the dispatch table; the same
// operations are published by dispatch id for automation clients.
// StateChanged comes back through OnStateChanged, and progress through
// OnProgress, always from the run time's message queue (never from inside a
// call made on the component), so they arrive only while the host is idle or
// code yields.
//
// Dispatch interface (arguments in declaration order):
//    9  URL              get/put text: the address Execute uses when it is given none.
//   14  AccessType       get/put 32-bit integer: how requests reach the network.
//                          0  the system's settings: the proxy variables http_proxy,
//                             https_proxy, all_proxy and no_proxy (the default);
//                          1  direct, ignoring any proxy variable;
//                          2  through the proxy named by Proxy (106).
//                        Other values: error 380. It applies from the next Execute.
//   17  Execute(url, operation, body, headers)
//                        url: text, or Missing/Empty/"" for URL; a given url also
//                          becomes URL. Only http and https addresses (error 5).
//                        operation: "GET" (the default), "POST" or "HEAD", any case.
//                        body: POST only; text or byte array, sent byte for byte
//                          with its Content-Length. A text argument is taken over
//                          (left Empty), so a large body is never held twice; a
//                          refused call (any error raised here) leaves it as it
//                          was.
//                        headers: extra request header lines (see header_lines.h
//                          for what is refused with error 5).
//                        Starts the request and returns at once. While a request
//                        is under way: error 35764 "Still executing last request",
//                        and nothing changes.
//   23  GetChunk(size, kind)
//                        size: 1 to 32767 bytes (16-bit integer). kind: 1 byte
//                        array, 0 text (the same bytes as they are, the default).
//                        The next bytes of the latest completed response's body, or
//                        Empty once it is exhausted (and before any response).
//  101  ResponseCode     get 32-bit integer: after 12 the HTTP status; after 11 the
//                        transfer library's error number (7 no connection, 28
//                        time-out, 56 reset, 18 body cut short, 47 too many
//                        redirects, 60 certificate, 1 scheme not allowed, ...);
//                        0 while a request is under way.
//  102  ResponseInfo     get text: after 12 the status line's reason ("Not Found");
//                        after 11 what went wrong, readable.
//  103  StillExecuting   get boolean: true from Execute until its 11 or 12 is
//                        delivered.
//  104  ConnectTimeout   get/put seconds, 1 to 86400 (default 30): name lookup,
//                        connection and TLS set-up together; then state 11 (28).
//  105  ProgressTimeout  get/put seconds, 1 to 86400 (default 60): once connected,
//                        a transfer on which no byte moves, either way, for this
//                        long ends in state 11 (28); a server that never answers,
//                        or drips slower than that, is one. Checked once a second.
//  106  Proxy            get/put text: the proxy for AccessType 2.
//  107  Cancel()         stops the request under way at once; none of its
//                        notifications is delivered afterwards.
//  108  LowSpeedLimit    get/put bytes per second, 0 to 2147483647 (default 1024):
//  109  LowSpeedTime     get/put seconds, 1 to 86400 (default 60): once connected,
//                        a transfer that moves fewer than LowSpeedLimit bytes a
//                        second, either way, over LowSpeedTime seconds ends in
//                        state 11 (28), as curl's --speed-limit/--speed-time; a
//                        server that drips a byte now and then is one. 0 turns
//                        the rule off (ProgressTimeout still applies).
//  110  MaxBodySize      get/put bytes, 0 to 2147483647 (default 0: no bound): a
//                        response whose announced length, or whose bytes as they
//                        arrive, pass it ends in state 11 (63) at once; nothing
//                        of it becomes readable.
//  111  SpoolFolder      get/put text: the folder where bodies past the memory
//                        limit are kept while they arrive (default empty: an
//                        unlinked file in $TMPDIR, else /tmp). In a given folder
//                        the body is a file without a name (or, where the file
//                        system cannot do that, one a later run removes once its
//                        writer is gone), so StoreBody can name it.
//  112  StoreBody(path)  when the readable body is held in a file in path's
//                        folder, gives that file the name `path` (replacing what
//                        is there, never through a symlink) without copying it,
//                        and consumes the body as reading it to Empty would;
//                        true then. False, and nothing changes, for a body held
//                        in memory or elsewhere (read it with GetChunk), or when
//                        there is none.
//
// Notifications (StateChanged), see inet_states.h: 1 resolving, 2 resolved,
// 3 connecting, 4 connected, 5 requesting, 6 request sent, 7 receiving,
// 8 response received, then 11 failed or 12 completed. 12 means the server
// answered, whatever the status (error pages too); 11 means no whole answer
// came (no connection, reset, time-out, body cut short, bad certificate, too
// many redirects, a redirect to another scheme).
//
// The readable body. GetChunk reads the body of the latest 12 delivered.
// When a 12 is delivered while an earlier body is being read (part of it read,
// its Empty not yet returned), the new body waits: the reader gets the rest of
// the earlier one, then Empty, and the next GetChunk starts the new one. So a
// reader that stops half-way should read on until Empty to let the next body
// through. A failed transfer never touches the readable body.
//
// Redirects are followed (at most 10, http and https only; a POST answered
// with 301, 302 or 303 goes on as a GET, as browsers do); certificates are
// always checked. Every request carries Host, "User-Agent: Lienzo-InetCtrl/0.1"
// and "Accept: */*"; a POST also its Content-Length (and Content-Type
// application/x-www-form-urlencoded unless the caller gives one), and an
// empty "Expect:" so it never waits for "100 Continue". No Accept-Encoding is
// sent: the body is exactly what the server sent. Bodies past 4 MiB are
// spooled to a file (see SpoolFolder), never held whole in memory.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lienzo/site.h"
#include "platform/inet/body_source.h"
#include "platform/inet/inet_dispids.h"
#include "platform/inet/inet_states.h"
#include "platform/inet/transfer_settings.h"
#include "platform/runtime/automation/dispatch.h"

namespace lienzo::inet {

class InetCtrl final : public rt::Dispatch {
 public:
  InetCtrl();
  InetCtrl(const InetCtrl&) = delete;
  InetCtrl& operator=(const InetCtrl&) = delete;
  // Stops a request under way; its notifications are dropped.
  ~InetCtrl() override;

  int32_t GetIdOfName(std::string_view name) const override;
  rt::Variant Invoke(int32_t dispid, rt::InvokeKind kind, std::vector<rt::Variant>& args) override;

  // The StateChanged handler. It runs from the message queue; it may call
  // anything here (Execute a new request, destroy the component).
  void OnStateChanged(std::function<void(int16_t state)> handler);
  // How far the request under way has got, from the message queue as
  // StateChanged is: the bytes its body has sent (an upload, with the body's
  // length as total) and then those of the response (with its announced
  // length, or 0 when it announced none). Each change is one report, in
  // order with the notifications: a request's last report comes before its
  // 11 or 12, and none after.
  void OnProgress(std::function<void(const rt::TransferProgress& progress)> handler);

  // The same operations for C++ callers.
  void Execute(std::optional<std::string> url, std::string_view operation = "GET",
               std::string body = {}, std::string_view headers = {});
  // A POST whose body is read while it is sent (a file too large to hold):
  // as Execute with "POST" otherwise. The request takes `body` only once it
  // has started: a refused call (any error raised here, from error 35764 to
  // an option the transfer library refuses) leaves it with the caller, at
  // its first byte. When the source cannot give its bytes as promised, the request
  // is abandoned and ends in state 11, with the source's reason as
  // ResponseInfo.
  void ExecutePost(std::optional<std::string> url, std::unique_ptr<BodySource>&& body,
                   std::string_view headers = {});
  rt::Variant GetChunk(int32_t size, ChunkKind kind);
  void Cancel();
  bool StillExecuting() const;
  int32_t ResponseCode() const;
  std::string ResponseInfo() const;
  // After 12 the response's Content-Type header as the server sent it
  // ("image/jpeg"), empty when it sent none; empty after 11 and while a
  // request is under way.
  std::string ResponseContentType() const;
  std::string URL() const;
  void SetURL(std::string url);
  AccessType GetAccessType() const;
  void SetAccessType(int32_t value);  // error 380 outside 0..2
  void SetProxy(std::string proxy);
  void SetConnectTimeout(std::chrono::milliseconds timeout);  // error 380 when not positive
  void SetProgressTimeout(std::chrono::seconds timeout);      // error 380 when not positive
  // Trusts the certificates in `pemFile` instead of the system's (checks stay
  // on); empty: the system's again. For hosts with their own authority.
  void SetCertificateAuthorities(std::string pemFile);
  void SetLowSpeedLimit(int32_t bytesPerSecond);    // error 380 when negative
  void SetLowSpeedTime(std::chrono::seconds time);  // error 380 when not positive
  void SetMaxBodySize(int64_t bytes);               // error 380 when negative
  void SetSpoolFolder(std::string folder);
  bool StoreBody(const std::string& path);

 private:
  friend struct InetCtrlTesting;   // the test hooks of inet_testing.h
  friend struct InetCtrlDispatch;  // the dispatch table (inet_ctrl_dispatch.cpp)
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace lienzo::inet
