#include "vexa/ui/key_events.h"

#include <QApplication>
#include <QKeyEvent>

#include <memory>
#include <optional>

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

class KeyEventFilter : public QObject {
 public:
  KeyEventFilter(std::shared_ptr<win::ManualKeyState> keys, QObject* parent) : QObject(parent), keys_(std::move(keys)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool press = event->type() == QEvent::KeyPress, release = event->type() == QEvent::KeyRelease;
    if (press || release) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (const std::optional<win::Key> k = KeyOf(key->key()); k && !key->isAutoRepeat()) {
        if (press) keys_->press(*k);
        keys_->setDown(*k, press);
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::shared_ptr<win::ManualKeyState> keys_;
};

}  // namespace

void followKeyEvents() {
  auto keys = std::make_shared<win::ManualKeyState>();
  keys->setToggled(win::Key::NumLock, win::keyToggled(win::Key::NumLock));
  win::setKeyStateSource(keys);
  qApp->installEventFilter(new KeyEventFilter(std::move(keys), qApp));
}

}  // namespace vexa::ui
