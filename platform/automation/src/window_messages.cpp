// The bus side of registered window messages: broadcasts sent as bus signals, and their listeners.
#include <QDBusConnection>
#include <QList>
#include <QVariant>
#include <thread>

#include "bus_names.h"
#include "bus_side.h"
#include "message_receiver.h"
#include "runtime.h"
#include "vexa/automation/errors.h"

namespace vexa::automation {
namespace {

constexpr char BroadcastMember[] = "Broadcast";
constexpr char BroadcastSignature[] = "utx";

bool sendBroadcast(uint32_t message, uint64_t wParam, int64_t lParam) {
  // Sending needs neither the runtime nor an event loop, so processes without an application object (the
  // spreadsheet host) broadcast too: the session bus connection is served by a thread of Qt's own.
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage broadcast = QDBusMessage::createSignal(messagesPath(), MessagesInterface, BroadcastMember);
  broadcast << uint(message) << qulonglong(wParam) << qlonglong(lParam);
  if (!bus.send(broadcast)) return false;
  // A round trip to the bus that runs no event loop meanwhile: the broadcast has reached the bus, ahead of
  // anything the sender does next, when this returns.
  bus.call(
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
      QDBus::Block);
  return true;
}

}  // namespace

namespace bus {

bool broadcastWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  // Sent from a thread of its own, which keeps the vector state that Qt's D-Bus code leaves behind (see
  // vexa/win/vector_registers.h) off the caller: often the thread that then runs a simulation.
  bool sent = false;
  std::thread([&] { sent = sendBroadcast(message, wParam, lParam); }).join();
  return sent;
}

std::unique_ptr<WindowMessageListener::Receiver> listen(uint32_t message, WindowMessageHandler handler) {
  return std::make_unique<MessageReceiver>(message, std::move(handler));
}

}  // namespace bus

MessageReceiver::MessageReceiver(uint32_t message, WindowMessageHandler handler)
    : message_(message), handler_(std::move(handler)) {
  Runtime::instance().bus().connect(QString(), messagesPath(), MessagesInterface, BroadcastMember, BroadcastSignature,
                                    this, SLOT(onBroadcast(QDBusMessage)));
}

MessageReceiver::~MessageReceiver() {
  if (Runtime* runtime = Runtime::existing()) {
    runtime->bus().disconnect(QString(), messagesPath(), MessagesInterface, BroadcastMember, BroadcastSignature, this,
                              SLOT(onBroadcast(QDBusMessage)));
  }
}

void MessageReceiver::onBroadcast(const QDBusMessage& broadcast) {
  const QList<QVariant> args = broadcast.arguments();
  if (args.size() != 3 || args[0].toUInt() != message_) return;
  try {
    Runtime::instance().requireTrusted(broadcast.service());  // only processes of this user are heard
  } catch (const AutomationError&) {
    return;
  }
  handler_(args[1].toULongLong(), args[2].toLongLong());
}

}  // namespace vexa::automation
