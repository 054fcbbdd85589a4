#include "hosts/desktop/view_stage.h"

#include <sys/stat.h>

#include <QFile>
#include <QResizeEvent>

#include "lienzo/message_loop.h"

namespace lienzo {
namespace {

bool IsAddress(const QString& s) {
  return s.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
         s.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

bool IsQuarterTurn(const QString& how) {
  return how == QStringLiteral("90") || how == QStringLiteral("270");
}

}  // namespace

ViewStage::ViewStage(QWidget* parent, const QString& folder)
    : QWidget(parent), view_(new LienzoWidget(this, folder)) {
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  view_->setAdjustsWindow(false);
  rest_.setSingleShot(true);
  connect(&rest_, &QTimer::timeout, this, &ViewStage::Follow);
  connect(view_, &LienzoWidget::extentGranted, this, [this](QSize size) {
    Centre();
    if (!replaying_) emit extentWanted(size);
  });
  connect(view_, &LienzoWidget::menuTransformed, this, [this](const QString& how) {
    transforms_ << how;
    emit shownChanged();
  });
  connect(view_, &LienzoWidget::notified, this, &ViewStage::CheckShown);
}

rt::InvokeResult ViewStage::Show(const QString& pathOrAddress) {
  // A new picture is stretched to the whole area, whatever turns the last had.
  if (isVisible() && !size().isEmpty() && !rt::MessageLoop::Current().Busy()) {
    settled_ = size();
    rest_.stop();
    view_->resize(settled_);
    if (view_->control().WidthPx() != width() || view_->control().HeightPx() != height())
      view_->control().Resize(width(), height());
    Centre();
  }
  rt::InvokeResult r = view_->Call(QStringLiteral("mostrarFoto"), {pathOrAddress});
  transforms_.clear();
  shown_ = IdentityOf(view_->CurrentPath());
  emit shownChanged();
  return r;
}

rt::InvokeResult ViewStage::Transform(const QString& how) {
  rt::InvokeResult r = view_->Call(QStringLiteral("rotate"), {how});
  if (r.ok()) {
    transforms_ << how;
    emit shownChanged();
  }
  return r;
}

void ViewStage::Settle(QSize area) {
  settled_ = area;
  if (size() == settled_) rest_.stop();
  Centre();
}

void ViewStage::FollowNow() {
  settled_ = QSize();
  Follow();
}

QSize ViewStage::sizeHint() const {
  return view_->size();
}

void ViewStage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Centre();
  if (size() != settled_) rest_.start(kRestMs);
}

void ViewStage::Centre() {
  view_->move(std::max(0, (width() - view_->width()) / 2),
              std::max(0, (height() - view_->height()) / 2));
}

void ViewStage::Follow() {
  rest_.stop();
  const QSize area = size();
  if (area == settled_ || area.isEmpty()) return;
  // While a transfer runs, a completed download shows itself at whatever size
  // the control has then; the stage follows once it is over.
  if (rt::MessageLoop::Current().Busy()) return;
  settled_ = area;

  const QString file = view_->CurrentPath();
  int quarterTurns = 0;
  for (const QString& how : transforms_) quarterTurns += IsQuarterTurn(how) ? 1 : 0;
  // Every quarter turn swaps the control's width and height, so it starts
  // turned when their number is odd and ends at the area's own size.
  const QSize start = quarterTurns % 2 ? area.transposed() : area;
  replaying_ = true;
  view_->resize(start);
  // A hidden widget gets its resize event only when shown; the control must
  // have its size now.
  if (view_->control().WidthPx() != start.width() || view_->control().HeightPx() != start.height())
    view_->control().Resize(start.width(), start.height());
  if (!file.isEmpty() && !IsAddress(file) && QFile::exists(file)) {
    const QStringList replay = transforms_;
    if (view_->Call(QStringLiteral("mostrarFoto"), {file}).ok()) {
      for (const QString& how : replay)
        if (!view_->Call(QStringLiteral("rotate"), {how}).ok()) break;
      transforms_ = replay;
    }
    shown_ = IdentityOf(view_->CurrentPath());
  }
  replaying_ = false;
  Centre();
  view_->update();
  emit shownChanged();
}

void ViewStage::CheckShown() {
  const Identity now = IdentityOf(view_->CurrentPath());
  if (now != shown_) {
    // A download (or an upload's reply) was stored and shown: a new picture.
    shown_ = now;
    transforms_.clear();
    emit shownChanged();
  }
  if (size() != settled_ && !rest_.isActive()) rest_.start(kRestMs);
}

ViewStage::Identity ViewStage::IdentityOf(const QString& path) {
  Identity id;
  id.path = path;
  struct stat st {};
  if (!path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0) {
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.modified = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  return id;
}

}  // namespace lienzo
