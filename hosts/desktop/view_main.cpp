// lienzo-view: a small window around the image control.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "hosts/common/user_cache_folder.h"
#include "hosts/desktop/main_window.h"
#include "lienzo/error.h"

namespace {

struct Options {
  QCommandLineOption size{QStringLiteral("size"), QStringLiteral("Inner size in pixels."),
                          QStringLiteral("WxH")};
  QCommandLineOption param{QStringLiteral("param"), QStringLiteral("A start-up property."),
                           QStringLiteral("KEY=VALUE")};
  QCommandLineOption folder{
      QStringLiteral("folder"),
      QStringLiteral("Folder of the download file (default: $XDG_CACHE_HOME/lienzo)."),
      QStringLiteral("DIR")};

  void AddTo(QCommandLineParser& cli) const {
    cli.setApplicationDescription(QStringLiteral("Shows a picture in the Lienzo image control."));
    cli.addHelpOption();
    cli.addVersionOption();
    cli.addOption(size);
    cli.addOption(param);
    cli.addOption(folder);
    cli.addPositionalArgument(QStringLiteral("picture"),
                              QStringLiteral("A path or an http(s) address."),
                              QStringLiteral("[picture]"));
  }
};

void Name(QCoreApplication&) {
  QCoreApplication::setApplicationName(QStringLiteral("lienzo-view"));
  QCoreApplication::setApplicationVersion(QStringLiteral(LIENZO_VERSION));
}

// Matches whole arguments only, skips the program name and stops at a bare "--", after which
// everything is positional.
bool Asks(int argc, char** argv, std::initializer_list<const char*> names) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return false;
    for (const char* n : names)
      if (std::strcmp(argv[i], n) == 0) return true;
  }
  return false;
}

// --help and --version need no window: answer them before Qt looks for a
// display, so they work on a console or over ssh.
void AnswerWithoutDisplay(int argc, char** argv) {
  if (!Asks(argc, argv, {"-h", "--help", "-?", "--help-all", "-v", "--version"})) return;
  QCoreApplication app(argc, argv);
  Name(app);
  QCommandLineParser cli;
  Options options;
  options.AddTo(cli);
  // Qt's own options (-platform ...) are not ours to refuse here.
  cli.parse(QCoreApplication::arguments());
  // showVersion and showHelp both end the process, so help is printed only when the version was
  // not asked for, and main never goes on to build a second application object.
  if (cli.isSet(QStringLiteral("version"))) cli.showVersion();
  cli.showHelp(0);
}

// An empty variable counts as unset. A platform named by variable or option is enough; whether it
// works is left to Qt.
bool HasDisplay(int argc, char** argv) {
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM") ||
         Asks(argc, argv, {"-platform", "--platform"});
}

}  // namespace

int main(int argc, char** argv) {
  AnswerWithoutDisplay(argc, argv);
  if (!HasDisplay(argc, argv)) {
    std::fprintf(stderr,
                 "lienzo-view: no display (DISPLAY is not set); run it in a desktop session, "
                 "under xvfb-run, or with -platform offscreen\n");
    return 1;
  }
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "");
  Name(app);

  QCommandLineParser cli;
  Options options;
  options.AddTo(cli);
  // A command line that is not ours ends with 2, as a malformed value does.
  if (!cli.parse(QCoreApplication::arguments())) {
    std::fprintf(stderr, "lienzo-view: %s\n", qPrintable(cli.errorText()));
    return 2;
  }
  if (cli.isSet(QStringLiteral("version"))) cli.showVersion();
  if (cli.isSet(QStringLiteral("help"))) cli.showHelp(0);
  if (cli.positionalArguments().size() > 1) {
    std::fprintf(stderr, "lienzo-view: one picture at most\n");
    return 2;
  }

  QSize extent;
  if (cli.isSet(options.size)) {
    const QStringList wh = cli.value(options.size).split(QLatin1Char('x'));
    bool okW = false, okH = false;
    if (wh.size() == 2) extent = QSize(wh[0].toInt(&okW), wh[1].toInt(&okH));
    if (!okW || !okH || extent.width() < 0 || extent.height() < 0 || extent.width() > 32767 ||
        extent.height() > 32767) {
      std::fprintf(stderr, "lienzo-view: --size needs WxH in pixels\n");
      return 2;
    }
  }
  QMap<QString, QString> properties;
  for (const QString& kv : cli.values(options.param)) {
    const qsizetype eq = kv.indexOf(QLatin1Char('='));
    if (eq <= 0) {
      std::fprintf(stderr, "lienzo-view: --param needs KEY=VALUE\n");
      return 2;
    }
    properties.insert(kv.left(eq), kv.mid(eq + 1));
  }

  // Downloads go where the user can write; an installed library's own folder
  // is usually not such a place.
  // A named folder that is not there yet is made, as the cache folder is.
  QString folder = cli.value(options.folder);
  try {
    folder = folder.isEmpty() ? QString::fromStdString(lienzo::hosts::UserCacheFolder())
                              : QString::fromLocal8Bit(
                                    lienzo::hosts::NamedFolder(folder.toLocal8Bit().toStdString()));
  } catch (const lienzo::rt::Error& e) {
    std::fprintf(stderr, "lienzo-view: %d %s\n", e.number(), e.description().c_str());
    return 1;
  }
  lienzo::MainWindow window(properties, extent, folder);
  window.show();
  // Without a window manager nobody else gives the window the keyboard.
  window.activateWindow();
  const QStringList rest = cli.positionalArguments();
  if (!rest.isEmpty())
    QTimer::singleShot(0, &window, [&window, path = rest.front()] { window.Show(path); });
  return app.exec();
}
