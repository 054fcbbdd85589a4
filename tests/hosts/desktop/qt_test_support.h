#pragma once
// Helpers for the desktop tests: what a widget paints, a watcher that
// answers whatever popup or modal box a nested loop opens, and the pictures
// and the server they show.
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_server.h"

namespace lienzo::testing {

inline QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// A colour per pixel that differs from its neighbours', so that any stretch,
// turn or stale piece shows.
uint32_t DistinctColour(int32_t x, int32_t y);

// gated_file_server.py serving `picture` on 127.0.0.1: it sends the first
// half of the picture (and reads the first MiB of an upload), the rest only
// once the file `gate` exists; with `gate` "-" it holds nothing back.
TestServer GatedServer(const std::string& picture, const std::string& gate);

// Runs `fn` every 10 ms while it lives, nested loops included.
class Watcher {
 public:
  explicit Watcher(std::function<void()> fn);

 private:
  std::function<void()> fn_;
  QTimer timer_;
};

// The pixels `w` paints in `area` (default: all of it), 0x00RRGGBB, row by row.
std::vector<uint32_t> Painted(QWidget& w, QRect area = {});
std::vector<uint32_t> Pixels(const QImage& image);

// Spins Qt's event loop until `done` holds or `limit` passes; true when it held.
bool SpinUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

void RightClick(QWidget& w, QPoint at);

}  // namespace lienzo::testing

namespace lienzo::testing {

// Types `key` into `window` as a keyboard would: on an X server (the xcb
// platform) as real key events through the XTest extension, which reach
// whichever window has the input focus; elsewhere through Qt's own input
// path. Makes the window active first.
void TypeKey(QWidget& window, QKeyCombination key);

}  // namespace lienzo::testing
