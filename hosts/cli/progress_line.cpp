/*
 * Turns progress reports into one terminal line that is redrawn in place. Report decides whether
 * and when to draw, Describe builds the text from the bytes and the elapsed seconds, and Clear
 * wipes what was drawn. A run begins with the first report after Done or with a change of
 * direction, and its start time is the base of the rate.
 */
#include "hosts/cli/progress_line.h"

#include <unistd.h>

#include <cmath>
#include <string>

namespace lienzo::cli {

namespace {

std::string Human(double bytes) {
  static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  // Stopping at unit 4 keeps the index inside kUnits, so very large values stay in TiB; 1572864
  // bytes take two divisions and give 1.5 MiB.
  int unit = 0;
  while (bytes >= 1024 && unit < 4) bytes /= 1024, ++unit;
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

std::string Duration(double seconds) {
  // Rounding comes before the split into fields, so 59.6 seconds show as 1:00 and not as 0:60.
  const long long s = std::llround(seconds);
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

}  // namespace

ProgressLine::ProgressLine(std::FILE* err)
    : ProgressLine(err, isatty(fileno(err)) == 1, [] { return Clock::now(); }) {}

ProgressLine::ProgressLine(std::FILE* err, bool terminal, std::function<Clock::time_point()> now)
    : err_(err), terminal_(terminal), now_(std::move(now)) {}

std::string ProgressLine::Describe(int64_t moved, int64_t expected, double seconds) {
  const double rate = seconds > 0 ? static_cast<double>(moved) / seconds : 0;
  std::string line = Human(static_cast<double>(moved));
  // A total below what already moved belongs to a transfer of unknown size.
  if (expected > 0 && expected >= moved) {
    // The division truncates: 1.5 of 4 MiB is 37, and 100 appears only when all bytes have moved.
    const int percent = static_cast<int>(100 * moved / expected);
    line += " of " + Human(static_cast<double>(expected)) + "  " + std::to_string(percent) + "%";
    line += "  " + Human(rate) + "/s";
    if (rate > 0) line += "  " + Duration(static_cast<double>(expected - moved) / rate) + " left";
    return line;
  }
  return line + "  " + Human(rate) + "/s";
}

void ProgressLine::Report(const rt::TransferProgress& progress) {
  if (!terminal_) return;
  const auto now = now_();
  if (!running_ || progress.direction != direction_) {
    running_ = true;
    direction_ = progress.direction;
    startTime_ = now;
    return;
  }
  if (now - startTime_ < std::chrono::seconds(1)) return;
  // After a Clear the line is not shown, so the next report draws at once instead of waiting out
  // the 200 ms.
  if (shown_ && now - lastDraw_ < std::chrono::milliseconds(200)) return;
  lastDraw_ = now;
  const double seconds = std::chrono::duration<double>(now - startTime_).count();
  const std::string text = Describe(progress.bytes, progress.total, seconds);
  std::fprintf(err_, "\r\x1b[K[lienzo] %s", text.c_str());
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
