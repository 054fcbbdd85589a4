/*
 * Sends a key combination to a window, through the X server or through Qt's test input. On xcb,
 * TypeKey turns the Qt key into a keysym name, and X11Keyboard turns that into a key code and
 * fakes the events on a connection of its own, so Qt receives them as it would real keys. On other
 * platforms QTest hands the key to the window directly and the X libraries are not loaded.
 */
#include <dlfcn.h>

#include <QApplication>
#include <QTest>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/hosts/desktop/qt_test_support.h"

namespace lienzo::testing {
namespace {

// The few Xlib and XTest calls needed, looked up at run time so the tests
// need neither library's development files.
struct X11Keyboard {
  using OpenDisplay = void* (*)(const char*);
  using CloseDisplay = int (*)(void*);
  using StringToKeysym = unsigned long (*)(const char*);
  using KeysymToKeycode = unsigned char (*)(void*, unsigned long);
  using Flush = int (*)(void*);
  using FakeKeyEvent = int (*)(void*, unsigned int, int, unsigned long);

  // Every pointer is checked here, so Type can call them without testing for null.
  X11Keyboard() {
    x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11 || !xtst) throw std::runtime_error("libX11.so.6 or libXtst.so.6 is missing");
    open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    close = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
    keysym = reinterpret_cast<StringToKeysym>(dlsym(x11, "XStringToKeysym"));
    keycode = reinterpret_cast<KeysymToKeycode>(dlsym(x11, "XKeysymToKeycode"));
    flush = reinterpret_cast<Flush>(dlsym(x11, "XFlush"));
    fake = reinterpret_cast<FakeKeyEvent>(dlsym(xtst, "XTestFakeKeyEvent"));
    if (!open || !close || !keysym || !keycode || !flush || !fake)
      throw std::runtime_error("Xlib or XTest lacks a call");
  }
  ~X11Keyboard() {
    if (xtst) dlclose(xtst);
    if (x11) dlclose(x11);
  }
  // A copy would close the same library handles a second time.
  X11Keyboard(const X11Keyboard&) = delete;
  X11Keyboard& operator=(const X11Keyboard&) = delete;

  void Type(const std::vector<std::string>& modifiers, const std::string& key) {
    // A null name makes Xlib take the display from the DISPLAY variable.
    void* display = open(nullptr);
    if (!display) throw std::runtime_error("cannot open the X display");
    auto code = [&](const std::string& name) {
      const unsigned char c = keycode(display, keysym(name.c_str()));
      if (c == 0) throw std::runtime_error("no key code for " + name);
      return c;
    };
    // Modifiers go down first and come up last, in reverse. Ctrl+Shift+R is Control_L, Shift_L, r
    // down, then r, Shift_L, Control_L up.
    for (const std::string& m : modifiers) fake(display, code(m), 1, 0);
    fake(display, code(key), 1, 0);
    fake(display, code(key), 0, 0);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) fake(display, code(*m), 0, 0);
    flush(display);
    close(display);
  }

  void* x11 = nullptr;
  void* xtst = nullptr;
  OpenDisplay open = nullptr;
  CloseDisplay close = nullptr;
  StringToKeysym keysym = nullptr;
  KeysymToKeycode keycode = nullptr;
  Flush flush = nullptr;
  FakeKeyEvent fake = nullptr;
};

// Letters come out in lower case, since Shift is pressed as a key of its own. Key_F11 is ten past
// Key_F1, which gives "F11"; keys outside the three ranges throw.
std::string KeysymName(Qt::Key key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::string(1, char('a' + (key - Qt::Key_A)));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return std::string(1, char('0' + (key - Qt::Key_0)));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return "F" + std::to_string(key - Qt::Key_F1 + 1);
  throw std::runtime_error("no keysym name for this key");
}

}  // namespace

void TypeKey(QWidget& window, QKeyCombination key) {
  window.activateWindow();
  // Activation takes effect later, and faked X keys go to whichever window has the focus by then.
  SpinUntil([&] { return QApplication::activeWindow() == &window; }, std::chrono::seconds(5));
  if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
    // Loaded at the first xcb key and kept for later ones; if the constructor throws, the next
    // call tries again.
    static X11Keyboard keyboard;
    std::vector<std::string> modifiers;
    if (key.keyboardModifiers() & Qt::ControlModifier) modifiers.push_back("Control_L");
    if (key.keyboardModifiers() & Qt::ShiftModifier) modifiers.push_back("Shift_L");
    if (key.keyboardModifiers() & Qt::AltModifier) modifiers.push_back("Alt_L");
    keyboard.Type(modifiers, KeysymName(key.key()));
    // The X server delivers them to the focused window; let Qt read them.
    for (int i = 0; i < 20; ++i) {
      // The events come back through the server at no known moment, so one pass could miss them;
      // the twenty waits alone last about 100 ms.
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      QTest::qWait(5);
    }
    return;
  }
  QTest::keyClick(&window, key.key(), key.keyboardModifiers());
  QApplication::processEvents();
}

}  // namespace lienzo::testing
