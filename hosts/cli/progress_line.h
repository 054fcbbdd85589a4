#pragma once
// A one-line progress indicator on a terminal while transfers run long:
// bytes moved, and when the transfers announced their size, the total, the
// percentage and the time left; always the rate.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace lienzo::cli {

class ProgressLine {
 public:
  struct Counts {
    int64_t moved = 0;     // bytes moved by transfers so far
    int64_t expected = 0;  // bytes they announced so far
  };
  // `counts` reads the running counts (by default the message loop's).
  explicit ProgressLine(std::FILE* err, std::function<Counts()> counts = {});
  // Called while the loop waits on a transfer; shows the line after a second.
  void Update();
  // Takes the line off the terminal (other output follows); it comes back
  // with the next Update.
  void Clear();
  // The transfers are over: clears the line and starts the clock anew.
  void Done();

  // The line's text for what moved since the start: "1.5 MiB of 4.0 MiB
  // 37%  512.0 KiB/s  0:05 left", or "1.5 MiB  512.0 KiB/s" when no total
  // is known.
  static std::string Describe(int64_t moved, int64_t expected, double seconds);

 private:
  std::FILE* err_;
  std::function<Counts()> counts_;
  bool terminal_;
  bool shown_ = false;
  bool running_ = false;
  Counts start_;
  std::chrono::steady_clock::time_point startTime_;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace lienzo::cli
