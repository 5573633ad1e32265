#include "vexa/ui/windows.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <map>
#include <vector>

namespace vexa::ui {
namespace {

// The registry entry of one window, owned by the window: its title, place, visibility and activation follow
// the window's.
class Registration : public QObject {
 public:
  Registration(QWidget& window, win::WindowHandle handle) : QObject(&window), window_(window), handle_(handle) {
    setObjectName("vexa-window-registration");
    connect(&window, &QWidget::windowTitleChanged, this,
            [this](const QString& title) { win::setWindowTitle(handle_, title.toStdString()); });
    window.installEventFilter(this);
    updatePlacement();
  }
  ~Registration() override { win::unregisterWindow(handle_); }
  win::WindowHandle handle() const { return handle_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_) {
      switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide: updatePlacement(); break;
        case QEvent::WindowActivate: win::bringWindowToTop(handle_); break;
        default: break;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void updatePlacement() {
    const QRect frame = window_.frameGeometry();
    win::setWindowPlacement(handle_, {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()},
                            window_.isVisible());
  }

  QWidget& window_;
  win::WindowHandle handle_;
};

std::map<win::WindowHandle, QPointer<QWidget>>& registered() {
  static std::map<win::WindowHandle, QPointer<QWidget>> windows;
  return windows;
}

QPointer<QWidget>& locked() {
  static QPointer<QWidget> window;
  return window;
}

Pointer& shownPointer() {
  static Pointer pointer = Pointer::Default;
  return pointer;
}

// The frame a window is placed in, fitted again as the window first shows (vexa::ui::placeFrame).
class FramePlacement : public QObject {
 public:
  FramePlacement(QWidget& window, const QRect& frame) : QObject(&window), window_(window), frame_(frame) {
    setObjectName("vexa-frame-placement");
    fit();
    // The native window's first showing tells when the frame is known; it may not exist before the window shows.
    if (window.windowHandle())
      window.windowHandle()->installEventFilter(this);
    else
      window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_) {
      if (event->type() == QEvent::Show && window_.windowHandle()) {
        window_.removeEventFilter(this);
        window_.windowHandle()->installEventFilter(this);
      }
      return false;
    }
    if (event->type() != QEvent::Expose || !window_.windowHandle()->isExposed()) return false;
    window_.windowHandle()->removeEventFilter(this);
    // Its position is not known for sure until the window system has framed it: its size tells whether it was
    // changed since.
    if (window_.size() == fitted_) fit();
    deleteLater();
    return false;
  }

 private:
  void fit() {
    const QWindow* native = window_.windowHandle();
    window_.resize(frame_.size().shrunkBy(native ? native->frameMargins() : QMargins()));
    fitted_ = window_.size();  // as the window's least size allows
    // A top-level window's position is its frame's.
    window_.move(frame_.topLeft());
  }

  QWidget& window_;
  const QRect frame_;
  QSize fitted_;
};

}  // namespace

win::WindowHandle registerWindow(QWidget& window, std::string_view className) {
  const win::WindowHandle handle = win::registerWindow(className, window.windowTitle().toStdString());
  if (handle == 0) return 0;
  new Registration(window, handle);
  registered()[handle] = &window;
  QObject::connect(&window, &QObject::destroyed, [handle] { registered().erase(handle); });
  return handle;
}

QWidget* windowOf(win::WindowHandle handle) {
  auto found = registered().find(handle);
  return found == registered().end() ? nullptr : found->second.data();
}

win::WindowHandle handleOf(const QWidget& window) {
  const auto* registration = window.findChild<Registration*>("vexa-window-registration", Qt::FindDirectChildrenOnly);
  return registration ? registration->handle() : 0;
}

void lockWindowUpdate(QWidget* window) {
  if (locked() && locked() != window) {
    locked()->setUpdatesEnabled(true);
    // Drawn at once: the update that turning updates back on schedules may never reach the screen on X, where the
    // window then kept its drawing from before the lock until it was resized.
    locked()->repaint();
  }
  locked() = window;
  if (window) window->setUpdatesEnabled(false);
}

QWidget* lockedWindow() { return locked().data(); }

void setForegroundWindow(QWidget& window) {
  if (window.isMinimized()) window.showNormal();
  window.raise();
  window.activateWindow();
  // In front of the other programs' windows too: a window its own program counts active already gets no new
  // activation to move it there.
  if (const win::WindowHandle handle = handleOf(window)) win::bringWindowToTop(handle);
}

void placeFrame(QWidget& window, const QRect& frame) {
  delete window.findChild<QObject*>("vexa-frame-placement", Qt::FindDirectChildrenOnly);
  new FramePlacement(window, frame);
}

void cascadeWindows(QMdiArea& area) { area.cascadeSubWindows(); }

void tileWindowsHorizontally(QMdiArea& area) {
  QList<QMdiSubWindow*> shown;
  for (QMdiSubWindow* window : area.subWindowList(QMdiArea::CreationOrder)) {
    if (window->isVisible() && !window->isMinimized()) shown << window;
  }
  if (shown.isEmpty()) return;
  // Each takes an equal share of the height, never less than its least size: windows that then do not fit
  // below each other are reached by scrolling the area, none covers another.
  area.verticalScrollBar()->setValue(0);
  area.horizontalScrollBar()->setValue(0);
  const QRect room = area.viewport()->rect();
  const int share = room.height() / static_cast<int>(shown.size());
  std::vector<int> heights;
  int total = 0;
  for (QMdiSubWindow* window : shown) {
    heights.push_back(std::max(share, window->minimumSize().expandedTo(window->minimumSizeHint()).height()));
    total += heights.back();
  }
  const bool scrolls = total > room.height();
  if (scrolls) {
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
  const int width = room.width() - (scrolls ? area.verticalScrollBar()->sizeHint().width() : 0);
  int top = 0;
  for (qsizetype i = 0; i < shown.size(); ++i) {
    shown[i]->showNormal();
    shown[i]->setGeometry(0, top, width, heights[static_cast<std::size_t>(i)]);
    top += heights[static_cast<std::size_t>(i)];
  }
}

void setScreenPointer(Pointer pointer) {
  if (shownPointer() != Pointer::Default) QGuiApplication::restoreOverrideCursor();
  shownPointer() = pointer;
  switch (pointer) {
    case Pointer::Default: return;
    case Pointer::Hourglass: QGuiApplication::setOverrideCursor(Qt::WaitCursor); return;
    case Pointer::SizeWestEast: QGuiApplication::setOverrideCursor(Qt::SizeHorCursor); return;
    case Pointer::Drag: QGuiApplication::setOverrideCursor(Qt::DragMoveCursor); return;
  }
}

Pointer screenPointer() { return shownPointer(); }

}  // namespace vexa::ui
