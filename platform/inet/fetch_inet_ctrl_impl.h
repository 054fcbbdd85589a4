#pragma once
// InetCtrl's state in a web page, where each request is one request of the
// browser's. The page's script reports what the browser reveals (the
// response's status line and length, the request body going out, each piece
// of the body, the end or a failure) to lienzo_fetch_event; the component
// turns those into the same StateChanged notifications and progress reports,
// posted to the run time's queue, as the native component: 1 and 5 as the
// request starts, 7 and 8 when the response begins, then 12, or 11 when no
// whole answer came. What both backends share
// is in inet_ctrl_state.h (see transfer_settings.h for the settings the
// browser decides itself).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/inet/body_spool.h"
#include "platform/inet/inet_ctrl.h"
#include "platform/inet/inet_ctrl_state.h"

namespace lienzo::inet {

// One report of the page's side about a request (see FetchEvent).
struct FetchReport {
  int32_t kind = 0;
  std::vector<uint8_t> data;
  int32_t status = 0;
  double amount = 0;
  double total = 0;
  std::string text;
};

struct InetCtrl::Impl final : InetCtrlState {
  ~Impl() override;

  // `source`, when not null, is the POST's body in place of `body`. Both are
  // taken only once the request has started: when this raises, they are as
  // they were (a source read for the browser is back at its first byte).
  void Execute(std::optional<std::string> url, std::string_view operation, std::string& body,
               std::string_view headers, std::unique_ptr<BodySource>& source);

  // What the page's script reports about request `fetchId`.
  void OnFetchEvent(const FetchReport& report);

  // The request under way: from Execute until its 11 or 12 is delivered.
  int32_t fetchId = 0;  // the page's handle of the fetch; 0 when none runs
  std::optional<BodySpool> incoming;
  int16_t reached = 0;
  int16_t outcomeState = 0;
  int32_t outcomeCode = 0;
  std::string outcomeInfo;
  std::string outcomeContentType;
  int64_t downloadTotal = 0;  // the length the response announced; 0: none
  int64_t downloadBytes = 0;  // of the response, so far

 private:
  void Reach(int16_t state);
  void NoteDownload(int64_t bytes);
  bool PassesBound(double bytes) const;
  void FailTooLarge();
  void Finish(int16_t state, int32_t code, std::string info);
  void StopFetch();
  void Conclude() override;
  void Stop() override;
};

}  // namespace lienzo::inet
