/*
 * Feeds the key state of vexa::win from Qt's events through a filter on the whole application.
 * followKeyEvents sets up both and needs the application object; until then readKeysDuringWork
 * does nothing. Long work calls the latter to have waiting keys noted while the input itself is
 * dropped.
 */
#include "vexa/ui/key_events.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>

#include <memory>
#include <optional>
#include <utility>

#include <vexa/win/key_state.h>

namespace vexa::ui {
namespace {

std::optional<win::Key> KeyOf(int key) {
  switch (key) {
    case Qt::Key_Escape: return win::Key::Escape;
    case Qt::Key_Control: return win::Key::Control;
    case Qt::Key_Delete: return win::Key::Delete;
    default: return std::nullopt;
  }
}

bool IsInput(const QEvent& event) {
  switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Drop:
      return true;
    // A close from the window system is the user's input; the program's own close() is let
    // through.
    case QEvent::Close:
      return event.spontaneous();
    default:
      return false;
  }
}

class KeyEventFilter : public QObject {
 public:
  KeyEventFilter(std::shared_ptr<win::ManualKeyState> keys, QObject* parent) : QObject(parent), keys_(std::move(keys)) {}

  // While set, the input is noted and goes no further.
  bool dropInput = false;

  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool press = event->type() == QEvent::KeyPress, release = event->type() == QEvent::KeyRelease;
    if (press || release) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (const std::optional<win::Key> k = KeyOf(key->key()); k && !key->isAutoRepeat()) {
        if (press) keys_->press(*k);
        keys_->setDown(*k, press);
      }
    }
    // Comes after the keys are noted, so dropped keys still count.
    if (dropInput && IsInput(*event)) return true;
    return QObject::eventFilter(watched, event);
  }

 private:
  std::shared_ptr<win::ManualKeyState> keys_;
};

// The application owns the filter, so the pointer must turn null when it goes.
QPointer<KeyEventFilter>& followed() {
  static QPointer<KeyEventFilter> filter;
  return filter;
}

}  // namespace

void followKeyEvents() {
  auto keys = std::make_shared<win::ManualKeyState>();
  // Carried over once, as the filter does not follow NumLock.
  keys->setToggled(win::Key::NumLock, win::keyToggled(win::Key::NumLock));
  win::setKeyStateSource(keys);
  // A filter left from an earlier call would go on feeding its old state.
  if (followed()) delete followed().data();
  followed() = new KeyEventFilter(std::move(keys), qApp);
  qApp->installEventFilter(followed());
}

void readKeysDuringWork() {
  KeyEventFilter* filter = followed();
  // A handler run by processEvents may call this again, and only the application's own thread can
  // process its events.
  if (!filter || filter->dropInput || QThread::currentThread() != qApp->thread()) return;
  filter->dropInput = true;
  // Timers and sockets are asked to wait, so that their handlers do not run in the middle of the
  // work.
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
  filter->dropInput = false;
}

}  // namespace vexa::ui
