// The bus side of registered window messages: their listeners, which hear the broadcasts as bus signals.
#include <QDBusConnection>
#include <QList>
#include <QVariant>

#include "bus_names.h"
#include "bus_side.h"
#include "message_receiver.h"
#include "runtime.h"
#include "vexa/automation/errors.h"

namespace vexa::automation {
namespace bus {

std::unique_ptr<WindowMessageListener::Receiver> listen(uint32_t message, WindowMessageHandler handler) {
  return std::make_unique<MessageReceiver>(message, std::move(handler));
}

}  // namespace bus

MessageReceiver::MessageReceiver(uint32_t message, WindowMessageHandler handler)
    : message_(message), handler_(std::move(handler)) {
  // An empty service name subscribes to the signal from any sender, which is why onBroadcast()
  // checks who sent it.
  Runtime::instance().bus().connect(QString(), messagesPath(), MessagesInterface, BroadcastMember, BroadcastSignature,
                                    this, SLOT(onBroadcast(QDBusMessage)));
}

MessageReceiver::~MessageReceiver() {
  // existing() may give null, and then there is no bus to disconnect from. The arguments repeat
  // those of the connect call, since Qt finds the subscription by them.
  if (Runtime* runtime = Runtime::existing()) {
    runtime->bus().disconnect(QString(), messagesPath(), MessagesInterface, BroadcastMember, BroadcastSignature, this,
                              SLOT(onBroadcast(QDBusMessage)));
  }
}

void MessageReceiver::onBroadcast(const QDBusMessage& broadcast) {
  const QList<QVariant> args = broadcast.arguments();
  // One signal carries the broadcasts of different messages, so each receiver drops the numbers
  // that are not its own before the sender check is spent on them.
  if (args.size() != 3 || args[0].toUInt() != message_) return;
  try {
    Runtime::instance().requireTrusted(broadcast.service());  // only processes of this user are heard
  } catch (const AutomationError&) {
    return;
  }
  handler_(args[1].toULongLong(), args[2].toLongLong());
}

}  // namespace vexa::automation
