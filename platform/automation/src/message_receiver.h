// The listener's receiving object: QtDBus delivers a signal only to a slot of a QObject.
#pragma once

#include <QDBusMessage>
#include <QObject>

#include "vexa/automation/window_messages.h"

namespace vexa::automation {

class WindowMessageListener::Receiver : public QObject {
  Q_OBJECT

 public:
  Receiver(uint32_t message, WindowMessageHandler handler) : message_(message), handler_(std::move(handler)) {}

 public slots:
  void onBroadcast(const QDBusMessage& broadcast);

 private:
  uint32_t message_;
  WindowMessageHandler handler_;
};

}  // namespace vexa::automation
