/*
 * Feeds widgets events and reads back what they paint. Painted grabs a widget and leaves the
 * conversion to Pixels, so two pictures compare as plain vectors. Watcher ticks only while an
 * event loop runs in its thread; SpinUntil provides one.
 */
#include "tests/hosts/desktop/qt_test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>

namespace lienzo::testing {

// Pixel (1, 0) gives 0x250050 and (1, 1) gives 0x253B5B.
uint32_t DistinctColour(int32_t x, int32_t y) {
  return static_cast<uint32_t>(((x * 37) & 0xFF) << 16 | ((y * 59) & 0xFF) << 8 |
                               ((x * y * 11 + 80) & 0xFF));
}

TestServer GatedServer(const std::string& picture, const std::string& gate) {
  return TestServer::Start(
      {"python3", std::string(LIENZO_DESKTOP_TESTS_DIR) + "/gated_file_server.py", picture, gate});
}

Watcher::Watcher(std::function<void()> fn) : fn_(std::move(fn)) {
  // timer_ is declared after fn_, so it is destroyed first and cannot call a dead function.
  QObject::connect(&timer_, &QTimer::timeout, [this] { fn_(); });
  timer_.start(10);
}

std::vector<uint32_t> Pixels(const QImage& image) {
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  std::vector<uint32_t> px;
  px.reserve(static_cast<size_t>(img.width()) * img.height());
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) px.push_back(img.pixel(x, y) & 0xFFFFFF);
  return px;
}

std::vector<uint32_t> Painted(QWidget& w, QRect area) {
  if (area.isNull()) area = w.rect();
  return Pixels(w.grab(area).toImage());
}

bool SpinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer clock;
  clock.start();
  // A condition that already holds returns true without processing any event.
  while (!done()) {
    if (clock.elapsed() > limit.count()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

void RightClick(QWidget& w, QPoint at) {
  // Just the release is sent, with no press before it.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), w.mapToGlobal(QPointF(at)),
                      Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &release);
}

}  // namespace lienzo::testing
