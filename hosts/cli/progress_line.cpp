#include "hosts/cli/progress_line.h"

#include <unistd.h>

#include <string>

namespace lienzo::cli {

using Clock = std::chrono::steady_clock;

namespace {

std::string Human(double bytes) {
  static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 4) bytes /= 1024, ++unit;
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

}  // namespace

ProgressLine::ProgressLine(std::FILE* err, std::function<int64_t()> bytes)
    : err_(err), bytes_(std::move(bytes)), terminal_(isatty(fileno(err)) == 1) {}

void ProgressLine::Update() {
  if (!terminal_) return;
  const auto now = Clock::now();
  if (!running_) {
    running_ = true;
    start_ = now;
    startBytes_ = bytes_ ? bytes_() : 0;
    return;
  }
  if (now - start_ < std::chrono::seconds(1)) return;
  if (shown_ && now - lastDraw_ < std::chrono::milliseconds(200)) return;
  lastDraw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double moved = static_cast<double>((bytes_ ? bytes_() : 0) - startBytes_);
  const std::string total = Human(moved), rate = Human(seconds > 0 ? moved / seconds : 0);
  std::fprintf(err_, "\r\x1b[K[lienzo] %s  %s/s", total.c_str(), rate.c_str());
  std::fflush(err_);
  shown_ = true;
}

void ProgressLine::Clear() {
  if (shown_) {
    std::fputs("\r\x1b[K", err_);
    std::fflush(err_);
  }
  shown_ = false;
}

void ProgressLine::Done() {
  Clear();
  running_ = false;
}

}  // namespace lienzo::cli
