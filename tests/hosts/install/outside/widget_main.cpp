// A Qt program outside the Lienzo tree that embeds LienzoWidget.
//
//   lienzo-outside-widget picture
#include <lienzo/lienzo_widget.h>

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lienzo::LienzoWidget view;
  view.resize(320, 240);
  view.show();
  if (argc > 1) view.Call(QStringLiteral("mostrarFoto"), {QString::fromLocal8Bit(argv[1])});
  view.Call(QStringLiteral("rotate"), {QStringLiteral("90")});
  app.processEvents();
  std::printf("getFile: %s\n", view.CurrentPath().toLocal8Bit().constData());
  std::printf("widget: %dx%d\n", view.width(), view.height());
  return 0;
}
