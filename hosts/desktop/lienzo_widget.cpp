/*
 * Puts the control on screen as a Qt widget and runs its message loop from Qt's. Mouse releases
 * and new sizes go into the control, which calls back through the site methods for boxes, menus,
 * repaints and a new extent. One LoopDriver turns the loop's descriptors, due time and posted work
 * into socket notifiers, a timer and queued calls, and after a delivery tells the registered
 * widgets. Boxes and menus run nested event loops, so a widget can be re-entered or destroyed
 * while a call into the control is still under way.
 */
#include "hosts/desktop/lienzo_widget.h"

#include <QApplication>
#include <QCursor>
#include <QHash>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>

#include "lienzo/message_loop.h"

namespace lienzo {
namespace {

QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}
std::string S(const QString& s) {
  return s.toUtf8().toStdString();
}

// The transform a context-menu item runs, from the control's own table.
QString TransformOfItem(const std::string& item) {
  for (const TransformEntry& entry : Control::Transforms())
    if (item == entry.item) return QString::fromUtf8(entry.name);
  // A name the table does not hold is passed on unchanged.
  return Q(item);
}

}  // namespace

// Serves the run time's one message loop from Qt's event loop for every
// widget of the application. It belongs to the application object, not to a
// widget, so no widget's end can leave another's transfers unserved.
class LoopDriver : public QObject, public rt::LoopObserver {
 public:
  static LoopDriver& Instance() {
    // The application object becomes the parent, so it must exist before the first widget does.
    // Its end deletes the driver, whose destructor clears instance_.
    if (!instance_) instance_ = new LoopDriver(QCoreApplication::instance());
    return *instance_;
  }

  void Add(LienzoWidget* w) { widgets_.push_back(w); }
  void Remove(LienzoWidget* w) { std::erase(widgets_, w); }

  // `events` is the whole set wanted for `fd`, not a change to it: a missing bit drops that
  // notifier, and 0 forgets the descriptor.
  void WatchChanged(int fd, uint32_t events) override {
    if (events == 0) {
      watches_.remove(fd);
      return;
    }
    auto& w = watches_[fd];
    if (!w) w = std::make_shared<Watch>();
    auto arm = [this, fd](std::unique_ptr<QSocketNotifier>& n, bool want, QSocketNotifier::Type t,
                          uint32_t ready) {
      if (!want) {
        n.reset();
        return;
      }
      // A notifier that is already armed stays, so changing the write interest does not disturb
      // reading.
      if (n) return;
      n = std::make_unique<QSocketNotifier>(fd, t);
      connect(n.get(), &QSocketNotifier::activated, this,
              [fd, ready] { rt::MessageLoop::Current().FdReady(fd, ready); });
    };
    arm(w->read, events & rt::kFdRead, QSocketNotifier::Read, rt::kFdRead);
    arm(w->write, events & rt::kFdWrite, QSocketNotifier::Write, rt::kFdWrite);
  }

  void TimerChanged(std::optional<std::chrono::milliseconds> due) override {
    if (!due) {
      timer_.stop();
      return;
    }
    // A due time already past becomes 0 and fires on the next turn of the event loop; one beyond
    // INT32_MAX milliseconds is cut to what the timer's int can hold. Starting a running timer
    // restarts it, so the latest due time replaces the earlier one.
    timer_.start(static_cast<int>(std::clamp<int64_t>(due->count(), 0, INT32_MAX)));
  }

  void Posted() override {
    // However many posts arrive before the queued call runs, one Deliver serves them.
    if (deliveryPending_) return;
    deliveryPending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { Deliver(); }, Qt::QueuedConnection);
  }

 private:
  struct Watch {
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
  };

  explicit LoopDriver(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [] { rt::MessageLoop::Current().TimerFired(); });
    rt::MessageLoop::Current().SetObserver(this);
  }
  ~LoopDriver() override {
    // Withdrawn first, so the loop does not report to a driver that is gone.
    rt::MessageLoop::Current().SetObserver(nullptr);
    instance_ = nullptr;
  }

  void Deliver() {
    // Lowered before delivering: a post made by a notification must be able to queue the next
    // Deliver, which a flag still raised would swallow.
    deliveryPending_ = false;
    rt::MessageLoop::Current().DeliverQueued();
    // Anything still queued waits for another turn of Qt's loop, which lets input and painting in
    // between.
    if (rt::MessageLoop::Current().HasQueued()) Posted();
    // A delivered notification may destroy widgets (a host reacting to a
    // completed download), so walk guarded copies.
    std::vector<QPointer<LienzoWidget>> live(widgets_.begin(), widgets_.end());
    for (const QPointer<LienzoWidget>& w : live)
      if (w) w->AfterDelivery();
  }

  static inline LoopDriver* instance_ = nullptr;
  std::vector<LienzoWidget*> widgets_;
  // The hash may copy its values when it detaches, and a Watch cannot be copied because of its
  // unique_ptrs, so it is held by shared_ptr.
  QHash<int, std::shared_ptr<Watch>> watches_;
  QTimer timer_;
  bool deliveryPending_ = false;
};

LienzoWidget::LienzoWidget(QWidget* parent, const QString& folder)
    : QWidget(parent), control_(Control::Create(kDefaultProgId, CreateOptions{S(folder)})) {
  // paintEvent fills the whole rectangle itself, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  LoopDriver::Instance().Add(this);
  control_.SetSite(this);
  // The container's first sizing: it moves the picture box to fill the control.
  const int32_t w = control_.WidthPx(), h = control_.HeightPx();
  control_.Resize(w, h);
  resize(w, h);
}

LienzoWidget::~LienzoWidget() {
  // control_ outlives this body, being a member, so it must let go of its site before the widget
  // is torn down.
  control_.SetSite(nullptr);
  LoopDriver::Instance().Remove(this);
}

void LienzoWidget::LoadProperties(const QMap<QString, QString>& properties) {
  rt::PropertyBag bag;
  for (auto it = properties.begin(); it != properties.end(); ++it)
    bag.Set(S(it.key()), rt::Variant(S(it.value())));
  control_.LoadProperties(bag);
  update();
}

rt::InvokeResult LienzoWidget::Call(const QString& method, const QStringList& args) {
  std::vector<rt::Variant> v;
  for (const QString& a : args) v.emplace_back(S(a));
  rt::InvokeResult r = control_.Call(S(method), std::move(v));
  if (!r.ok()) emit failed(r.number, Q(r.description));
  update();
  return r;
}

QString LienzoWidget::CurrentPath() {
  // Asks the control directly and not through Call, so a failure gives an empty string without
  // emitting `failed` or scheduling a paint.
  rt::InvokeResult r = control_.Call("getFile");
  return r.ok() && !r.value.isEmpty() ? Q(r.value.toText()) : QString();
}

QSize LienzoWidget::sizeHint() const {
  return QSize(control_.WidthPx(), control_.HeightPx());
}

int32_t LienzoWidget::ShowMessageBox(const std::string& text, const std::string& title,
                                     int32_t style) {
  QMessageBox box(this);
  box.setWindowTitle(Q(title));
  box.setText(Q(text));
  // The mask keeps bits 4 to 6, which select the icon: 0x11 becomes 0x10. The button bits are not
  // consulted; the box has OK alone, and closing it another way also returns vbOK.
  const int32_t icon = style & 0x70;
  box.setIcon(icon == rt::vbCritical      ? QMessageBox::Critical
              : icon == rt::vbInformation ? QMessageBox::Information
                                          : QMessageBox::NoIcon);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  return rt::vbOK;
}

std::string LienzoWidget::ShowPopupMenu(const std::string& menuCaption,
                                        const std::vector<rt::PopupEntry>& items) {
  QMenu menu(Q(menuCaption), this);
  for (const rt::PopupEntry& e : items) {
    QAction* a = menu.addAction(Q(e.caption));
    a->setEnabled(e.enabled);
    a->setCheckable(e.checked);
    a->setChecked(e.checked);
    a->setData(Q(e.name));
  }
  QAction* chosen = menu.exec(QCursor::pos());
  // A dismissed menu gives an empty name and leaves no entry in chosenItems_.
  if (!chosen) return {};
  std::string name = S(chosen->data().toString());
  // Noted for mouseReleaseEvent, which announces the item once the control has returned from
  // running it.
  chosenItems_.push_back(name);
  return name;
}

void LienzoWidget::PumpEvents() {
  // User input is processed too, so other handlers of this widget can run before this returns.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void LienzoWidget::Repaint() {
  update();
}

bool LienzoWidget::RequestExtent(int32_t widthPx, int32_t heightPx) {
  // The control changes its own extent once we grant; the widget follows
  // without reporting the change back as a new extent.
  grantingExtent_ = true;
  if (adjustsWindow_ && !isWindow()) {
    QWidget* top = window();
    // Must come before the widget's own resize, since it measures the change from the present
    // size. From 400x300 to 300x400 the change is -100 and +100, so a 420x360 window becomes
    // 320x460.
    top->resize(top->size() + QSize(widthPx - width(), heightPx - height()));
  }
  resize(widthPx, heightPx);
  grantingExtent_ = false;
  updateGeometry();
  update();
  emit extentGranted(QSize(widthPx, heightPx));
  return true;
}

void LienzoWidget::ReportFailure(const rt::Error& error) {
  emit failed(error.number(), Q(error.description()));
}

void LienzoWidget::ReportProgress(const rt::TransferProgress& progress) {
  emit progressed(progress);
}

void LienzoWidget::AfterDelivery() {
  // The driver does not say whose notification was delivered, so each widget still alive repaints.
  update();
  emit notified();
}

void LienzoWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  // Nothing may leave an event handler: a control too large to draw (error
  // 7) shows the window's background, and the failure is reported once.
  rt::Snapshot shot;
  try {
    shot = control_.Render();
    // A successful paint re-arms the report, so a later failure is announced again.
    paintFailed_ = false;
  } catch (const rt::Error& e) {
    if (!paintFailed_) ReportFailure(e);
    paintFailed_ = true;
    return;
  }
  if (shot.width <= 0 || shot.height <= 0) return;
  QImage img(shot.width, shot.height, QImage::Format_RGB32);
  for (int y = 0; y < shot.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
    // Source rows lie end to end, while the image's rows may be padded, so each row is located
    // separately. The cast makes the product size_t, so it cannot overflow int on a large picture.
    const uint32_t* src = shot.pixels.data() + static_cast<size_t>(y) * shot.width;
    // Format_RGB32 expects 0xFF in the top byte: 0x00102030 is stored as 0xFF102030.
    for (int x = 0; x < shot.width; ++x) row[x] = 0xFF000000u | src[x];
  }
  p.drawImage(0, 0, img);
}

void LienzoWidget::mouseReleaseEvent(QMouseEvent* event) {
  int16_t button = 0;
  switch (event->button()) {
    case Qt::LeftButton:
      button = 1;
      break;
    case Qt::RightButton:
      button = 2;
      break;
    case Qt::MiddleButton:
      button = 4;
      break;
    default:
      return;
  }
  // The modifiers are added up as bits, so Shift with Alt gives 5.
  int16_t shift = 0;
  if (event->modifiers() & Qt::ShiftModifier) shift |= 1;
  if (event->modifiers() & Qt::ControlModifier) shift |= 2;
  if (event->modifiers() & Qt::AltModifier) shift |= 4;
  const QPointF at = event->position();
  const QPointer<LienzoWidget> alive(this);
  const size_t before = chosenItems_.size();
  control_.MouseUp(button, static_cast<float>(at.x()), static_cast<float>(at.y()), shift);
  // The popup or message box opened by the release may have ended with this widget deleted; from
  // here on no member may be touched in that case.
  if (!alive) return;
  // Items chosen by this release, oldest first (a nested popup may have run
  // inside a message box of the first).
  std::vector<std::string> chosen(chosenItems_.begin() + static_cast<std::ptrdiff_t>(before),
                                  chosenItems_.end());
  // Cut back to the length found on entry, so a release nested inside another takes its own items
  // and leaves the outer one's in place.
  chosenItems_.resize(before);
  update();
  for (const std::string& item : chosen) emit menuTransformed(TransformOfItem(item));
}

void LienzoWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (grantingExtent_) return;
  // Also covers a resize event that comes after the grant has ended, as when Qt holds it back
  // until a hidden widget is shown: the sizes already agree, so nothing goes back to the control.
  if (width() != control_.WidthPx() || height() != control_.HeightPx())
    control_.Resize(width(), height());
}

}  // namespace lienzo
