#pragma once
// A one-line progress indicator on a terminal while transfers run long.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace lienzo::cli {

class ProgressLine {
 public:
  // `bytes` tells how many bytes the transfers under way have moved so far.
  ProgressLine(std::FILE* err, std::function<int64_t()> bytes);
  // Called while the loop waits on a transfer; shows the line after a second.
  void Update();
  // Takes the line off the terminal (other output follows); it comes back
  // with the next Update.
  void Clear();
  // The transfers are over: clears the line and starts the clock anew.
  void Done();

 private:
  std::FILE* err_;
  std::function<int64_t()> bytes_;
  bool terminal_;
  bool shown_ = false;
  bool running_ = false;
  int64_t startBytes_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace lienzo::cli
