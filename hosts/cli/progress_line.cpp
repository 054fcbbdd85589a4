#include "hosts/cli/progress_line.h"

#include <unistd.h>

namespace lienzo::cli {

using Clock = std::chrono::steady_clock;

ProgressLine::ProgressLine(std::FILE* err, std::function<int64_t()> bytes)
    : err_(err), bytes_(std::move(bytes)), terminal_(isatty(fileno(err)) == 1) {}

void ProgressLine::Update() {
  if (!terminal_) return;
  const auto now = Clock::now();
  if (!running_) {
    running_ = true;
    start_ = now;
    return;
  }
  if (now - start_ < std::chrono::seconds(1)) return;
  if (shown_ && now - lastDraw_ < std::chrono::milliseconds(200)) return;
  lastDraw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double mib = static_cast<double>(bytes_ ? bytes_() : 0) / (1024.0 * 1024.0);
  std::fprintf(err_, "\r\x1b[K[lienzo] %.1f MiB  %.1f MiB/s", mib, seconds > 0 ? mib / seconds : 0);
  std::fflush(err_);
  shown_ = true;
}

void ProgressLine::Done() {
  if (shown_) {
    std::fputs("\r\x1b[K", err_);
    std::fflush(err_);
  }
  shown_ = false;
  running_ = false;
}

}  // namespace lienzo::cli
