// The sender of registered window messages' broadcasts: a bus signal on a connection of the sender's own,
// then a round trip to the bus, so that the broadcast has reached the bus ahead of anything the caller does
// next. It needs no application object or event loop.
#include "broadcast_sender.h"

#include <dbus/dbus.h>

#include <memory>
#include <mutex>

#include "message_names.h"

namespace vexa::automation {
namespace {

std::mutex sending;
DBusConnection* connection = nullptr;  // kept for the process's life, under `sending`

using Message = std::unique_ptr<DBusMessage, decltype(&dbus_message_unref)>;

// The connection, made again when the bus has dropped it; null when there is no session bus to reach.
DBusConnection* sessionBus() {
  if (connection && dbus_connection_get_is_connected(connection)) return connection;
  if (connection) {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
  DBusError error;
  dbus_error_init(&error);
  connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  dbus_error_free(&error);
  // The library would otherwise end the process when the bus goes away.
  if (connection) dbus_connection_set_exit_on_disconnect(connection, false);
  return connection;
}

}  // namespace
}  // namespace vexa::automation

extern "C" __attribute__((visibility("default"))) bool VexaBroadcastWindowMessage(uint32_t message, uint64_t wParam,
                                                                                   int64_t lParam) {
  using namespace vexa::automation;
  std::lock_guard lock(sending);
  DBusConnection* bus = sessionBus();
  if (!bus) return false;
  const Message signal(dbus_message_new_signal(messagesPathText().c_str(), MessagesInterface, BroadcastMember),
                       dbus_message_unref);
  const dbus_uint32_t id = message;
  const dbus_uint64_t w = wParam;
  const dbus_int64_t l = lParam;
  if (!signal ||
      !dbus_message_append_args(signal.get(), DBUS_TYPE_UINT32, &id, DBUS_TYPE_UINT64, &w, DBUS_TYPE_INT64, &l,
                                DBUS_TYPE_INVALID) ||
      !dbus_connection_send(bus, signal.get(), nullptr))
    return false;
  const Message getId(
      dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "GetId"), dbus_message_unref);
  if (getId) {
    const Message reply(dbus_connection_send_with_reply_and_block(bus, getId.get(), DBUS_TIMEOUT_USE_DEFAULT, nullptr),
                        dbus_message_unref);
  }
  return true;
}
