// The listener's receiving object: QtDBus delivers a signal only to a slot of a QObject.
#pragma once

#include <QDBusMessage>
#include <QObject>

#include "bus_part.h"

namespace vexa::automation {

class MessageReceiver : public QObject, public WindowMessageListener::Receiver {
  Q_OBJECT

 public:
  // Listens from the start; stops when destroyed.
  MessageReceiver(uint32_t message, WindowMessageHandler handler);
  ~MessageReceiver() override;

 public slots:
  void onBroadcast(const QDBusMessage& broadcast);

 private:
  uint32_t message_;
  WindowMessageHandler handler_;
};

}  // namespace vexa::automation
