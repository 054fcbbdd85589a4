// lienzo-view: a small window around the image control.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <clocale>
#include <cstdio>

#include "hosts/desktop/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "");
  QApplication::setApplicationName(QStringLiteral("lienzo-view"));
  QApplication::setApplicationVersion(QStringLiteral(LIENZO_VERSION));

  QCommandLineParser cli;
  cli.setApplicationDescription(QStringLiteral("Shows a picture in the Lienzo image control."));
  cli.addHelpOption();
  cli.addVersionOption();
  QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Inner size in pixels."),
                          QStringLiteral("WxH"));
  QCommandLineOption param(QStringLiteral("param"), QStringLiteral("A start-up property."),
                           QStringLiteral("KEY=VALUE"));
  QCommandLineOption folder(QStringLiteral("folder"),
                            QStringLiteral("Folder of the download file."), QStringLiteral("DIR"));
  cli.addOption(size);
  cli.addOption(param);
  cli.addOption(folder);
  cli.addPositionalArgument(QStringLiteral("picture"),
                            QStringLiteral("A path or an http address."));
  cli.process(app);

  QSize extent;
  if (cli.isSet(size)) {
    const QStringList wh = cli.value(size).split(QLatin1Char('x'));
    bool okW = false, okH = false;
    if (wh.size() == 2) extent = QSize(wh[0].toInt(&okW), wh[1].toInt(&okH));
    if (!okW || !okH || extent.width() < 0 || extent.height() < 0 || extent.width() > 32767 ||
        extent.height() > 32767) {
      std::fprintf(stderr, "lienzo-view: --size needs WxH in pixels\n");
      return 2;
    }
  }
  QMap<QString, QString> properties;
  for (const QString& kv : cli.values(param)) {
    const qsizetype eq = kv.indexOf(QLatin1Char('='));
    if (eq <= 0) {
      std::fprintf(stderr, "lienzo-view: --param needs KEY=VALUE\n");
      return 2;
    }
    properties.insert(kv.left(eq), kv.mid(eq + 1));
  }

  lienzo::MainWindow window(properties, extent, cli.value(folder));
  window.show();
  const QStringList rest = cli.positionalArguments();
  if (!rest.isEmpty())
    QTimer::singleShot(0, &window, [&window, path = rest.front()] { window.Show(path); });
  return app.exec();
}
