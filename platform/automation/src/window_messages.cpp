#include "vexa/automation/window_messages.h"

#include <QDBusConnection>
#include <QList>
#include <QVariant>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "bus_names.h"
#include "message_receiver.h"
#include "runtime.h"
#include "vexa/automation/errors.h"
#include "vexa/win/atoms.h"

namespace vexa::automation {
namespace {

constexpr char BroadcastMember[] = "Broadcast";
constexpr char BroadcastSignature[] = "utx";
// Registered messages share the namespace's atom table with global atoms, under names of their own.
constexpr std::string_view AtomPrefix = "registered window message:";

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

// Whether the session bus may be reached, where the bus library looks for it: its address in the
// environment, the user's bus socket in XDG_RUNTIME_DIR, or an X display to start one for. Without any, Qt's
// connection thread and its failed attempt cost a short simulation a tenth of its time, for nothing.
bool sessionBusMayExist() {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
  };
  if (set("DBUS_SESSION_BUS_ADDRESS") || set("DISPLAY")) return true;
  std::error_code error;
  const char* runtime = set("XDG_RUNTIME_DIR");
  return runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", error);
}

}  // namespace

uint32_t registerWindowMessage(std::string_view name) {
  if (name.empty() || name.size() + AtomPrefix.size() > win::MaxAtomLength) return 0;
  const std::string atomName = std::string(AtomPrefix) + std::string(name);
  // Registered messages stay for the session: the atom is added once per process and never deleted.
  if (const win::Atom atom = win::globalFindAtom(atomName)) return atom;
  return win::globalAddAtom(atomName);
}

bool broadcastWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  // Sent from a thread of its own, which keeps the vector state that Qt's D-Bus code leaves behind (see
  // vector_state.h) off the caller: often the thread that then runs a simulation.
  if (!sessionBusMayExist()) return false;
  bool sent = false;
  std::thread([&] { sent = sendBroadcast(message, wParam, lParam); }).join();
  return sent;
}

WindowMessageListener::WindowMessageListener(uint32_t message, WindowMessageHandler handler)
    : receiver_(std::make_unique<Receiver>(message, std::move(handler))) {
  Runtime::instance().bus().connect(QString(), messagesPath(), MessagesInterface, BroadcastMember, BroadcastSignature,
                                    receiver_.get(), SLOT(onBroadcast(QDBusMessage)));
}

WindowMessageListener::~WindowMessageListener() {
  if (Runtime* runtime = Runtime::existing()) {
    runtime->bus().disconnect(QString(), messagesPath(), MessagesInterface, BroadcastMember, BroadcastSignature,
                              receiver_.get(), SLOT(onBroadcast(QDBusMessage)));
  }
}

void WindowMessageListener::Receiver::onBroadcast(const QDBusMessage& broadcast) {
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
