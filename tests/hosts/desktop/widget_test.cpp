// The Qt widget as a person uses it, on Qt's offscreen platform: a right-click
// opens the real menu, choosing an item turns what is painted, and traces are
// real message boxes.
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/desktop/lienzo_widget.h"
#include "tests/hosts/desktop/qt_test_support.h"
#include "tests/support/picture_folder.h"

namespace lienzo::testing {
namespace {

// The picture is kFourByTwo.
class WidgetTest : public PictureFolderTest {
 protected:
  // As a container does it: sizes the control, shows it, then delivers its
  // properties.
  void Place(LienzoWidget& w) {
    w.resize(4, 2);
    w.show();
    QApplication::processEvents();
    w.LoadProperties({{"path", Q(picture_)}});
  }
};

TEST_F(WidgetTest, RightClickOpensTheMenuWithTheFiveItems) {
  LienzoWidget w(nullptr, Q(dir_.path()));
  Place(w);
  QStringList seen;
  Watcher watch([&seen] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* a : menu->actions()) seen << a->text();
      menu->close();
    }
  });
  RightClick(w, QPoint(1, 1));
  EXPECT_EQ(seen, (QStringList{QStringLiteral("Rotar 90\u00BA"), QStringLiteral("Rotar 180\u00BA"),
                               QStringLiteral("Rotar 270\u00BA"), QStringLiteral("Flip Horizontal"),
                               QStringLiteral("Flip Vertical")}));
  seen.clear();
  QMouseEvent left(QEvent::MouseButtonRelease, QPointF(1, 1), w.mapToGlobal(QPointF(1, 1)),
                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &left);
  EXPECT_TRUE(seen.isEmpty()) << "only the right button opens the menu";
}

TEST_F(WidgetTest, ChoosingRotar90TurnsWhatIsPainted) {
  LienzoWidget w(nullptr, Q(dir_.path()));
  Place(w);
  EXPECT_EQ(Painted(w, QRect(0, 0, 4, 2)), kFourByTwo);
  Watcher watch([] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
      for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Rotar 90\u00BA")) {
          // As a person would: highlight the item and press Return.
          menu->setActiveAction(a);
          QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
          QApplication::sendEvent(menu, &enter);
        }
  });
  QStringList transforms;
  QObject::connect(&w, &LienzoWidget::menuTransformed,
                   [&transforms](const QString& how) { transforms << how; });
  RightClick(w, QPoint(1, 1));
  EXPECT_EQ(transforms, QStringList{QStringLiteral("90")}) << "the host hears what the menu ran";
  EXPECT_EQ(w.size(), QSize(2, 4)) << "the control turned portrait and the widget followed";
  EXPECT_EQ(Painted(w, QRect(0, 0, 2, 4)), kFourByTwoTurned);
}

TEST_F(WidgetTest, TracesAreInformationBoxesTitledWithTheApplication) {
  LienzoWidget w(nullptr, QString::fromStdString(dir_.path()));
  struct Box {
    QString title, text;
    QMessageBox::Icon icon;
  };
  std::vector<Box> boxes;
  Watcher watch([&boxes] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxes.push_back({box->windowTitle(), box->text(), box->icon()});
      box->accept();
    }
  });
  w.LoadProperties({{"path", QString::fromStdString(picture_)}, {"debug", "True"}});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].title, QStringLiteral("Marco Foto"));
  EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
  EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral(" file = ")));
  EXPECT_EQ(boxes[1].text,
            QStringLiteral("Se muestra el archivo ") + QString::fromStdString(picture_));

  // A quarter turn swaps the landscape control: its Resize traces the new size.
  boxes.clear();
  EXPECT_TRUE(w.Call(QStringLiteral("rotate"), {QStringLiteral("90")}).ok());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("255 X 333"));
  EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
}

}  // namespace
}  // namespace lienzo::testing
