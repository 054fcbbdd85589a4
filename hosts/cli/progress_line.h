#pragma once
// A one-line progress indicator on a terminal while a transfer runs long:
// bytes moved, and when the transfer announced its size, the total, the
// percentage and the time left; always the rate. It is fed the control's
// progress reports (Site::ReportProgress) and draws nothing of its own accord.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "lienzo/site.h"

namespace lienzo::cli {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  // Draws on `err` only when it is a terminal.
  explicit ProgressLine(std::FILE* err);
  // As above, drawing when `terminal` says so, with `now` as its clock.
  ProgressLine(std::FILE* err, bool terminal, std::function<Clock::time_point()> now);

  // A transfer moved. The line shows once the transfer has run for a second
  // and is drawn again at most five times a second; a report in the other
  // direction (an upload's reply after its body) starts the line anew.
  void Report(const rt::TransferProgress& progress);
  // Takes the line off the terminal (other output follows); it comes back
  // with the next Report.
  void Clear();
  // The transfers are over: clears the line and starts the clock anew.
  void Done();

  // The line's text for what moved since the start: "1.5 MiB of 4.0 MiB
  // 37%  512.0 KiB/s  0:05 left", or "1.5 MiB  512.0 KiB/s" when no total
  // is known.
  static std::string Describe(int64_t moved, int64_t expected, double seconds);

 private:
  std::FILE* err_;
  bool terminal_;
  std::function<Clock::time_point()> now_;
  bool shown_ = false;
  bool running_ = false;
  rt::TransferDirection direction_ = rt::TransferDirection::Download;
  Clock::time_point startTime_;
  Clock::time_point lastDraw_;
};

}  // namespace lienzo::cli
