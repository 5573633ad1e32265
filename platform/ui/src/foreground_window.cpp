// The foreground window as the X window manager knows it, of any program.
#include "vexa/ui/windows.h"

#include <QApplication>
#include <QtGui/qguiapplication_platform.h>

// Last: the X headers define names such as None, Status and Expose as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vexa::ui {
namespace {

// The X display the program shows its windows on; null on another window system.
Display* xDisplay() {
  const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

}  // namespace

QPoint screenPointOf(const QWidget& widget, QPoint local) {
  const QWidget* window = widget.window();
  const QPoint inWindow = widget.mapTo(window, local);
  Display* display = xDisplay();
  int x = 0, y = 0;
  Window child = 0;
  if (!display || !window->internalWinId() ||
      !XTranslateCoordinates(display, window->internalWinId(), DefaultRootWindow(display), inWindow.x(), inWindow.y(),
                             &x, &y, &child))
    return widget.mapToGlobal(local);
  return {x, y};
}

bool ForegroundWindow::operator==(const QWidget& window) const {
  return own == &window || (native != 0 && window.internalWinId() == native);
}

ForegroundWindow foregroundWindow() {
  ForegroundWindow foreground;
  Display* display = xDisplay();
  if (!display) {
    foreground.own = QApplication::activeWindow();
    return foreground;
  }
  // Qt knows only its own program's active window: the window manager's names any program's.
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0, 1,
                         False, XA_WINDOW, &type, &format, &count, &left, &data) == Success &&
      data) {
    if (type == XA_WINDOW && format == 32 && count == 1) foreground.native = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
  }
  for (QWidget* window : QApplication::topLevelWidgets())
    if (foreground.native != 0 && window->internalWinId() == foreground.native) foreground.own = window;
  return foreground;
}

void setForegroundWindow(const ForegroundWindow& window) {
  if (window.own) {
    setForegroundWindow(*window.own);
    return;
  }
  Display* display = xDisplay();
  if (!display || window.native == 0) return;
  // Asked of the window manager as a task bar asks it (source 2): a program's own request may be refused as
  // stealing the focus.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window.native;
  event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

}  // namespace vexa::ui
