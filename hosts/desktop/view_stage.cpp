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

// The control's transforms that together make `turn`: none, one, or two
// (a mirror in a diagonal is a quarter turn and a mirror).
QStringList TransformsMaking(const Orientation& turn) {
  if (turn.IsIdentity()) return {};
  const auto table = Control::Transforms();
  for (const TransformEntry& one : table)
    if (one.turn == turn) return {QString::fromUtf8(one.name)};
  for (const TransformEntry& first : table) {
    for (const TransformEntry& second : table) {
      if (first.turn.Then(second.turn) == turn)
        return {QString::fromUtf8(first.name), QString::fromUtf8(second.name)};
    }
  }
  return {};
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
  connect(view_, &LienzoWidget::menuTransformed, this, [this] { emit shownChanged(); });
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
  shown_ = IdentityOf(view_->CurrentPath());
  emit shownChanged();
  return r;
}

rt::InvokeResult ViewStage::Transform(const QString& how) {
  rt::InvokeResult r = view_->Call(QStringLiteral("rotate"), {how});
  if (r.ok()) emit shownChanged();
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
  const Orientation turn = view_->control().ShownTurn();
  // Every quarter turn swaps the control's width and height, so it starts
  // turned when the turn swaps the sides and ends at the area's own size.
  const QSize start = turn.SwapsSides() ? area.transposed() : area;
  replaying_ = true;
  view_->resize(start);
  // A hidden widget gets its resize event only when shown; the control must
  // have its size now.
  if (view_->control().WidthPx() != start.width() || view_->control().HeightPx() != start.height())
    view_->control().Resize(start.width(), start.height());
  if (!file.isEmpty() && !IsAddress(file) && QFile::exists(file)) {
    if (view_->Call(QStringLiteral("mostrarFoto"), {file}).ok()) {
      for (const QString& how : TransformsMaking(turn))
        if (!view_->Call(QStringLiteral("rotate"), {how}).ok()) break;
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
