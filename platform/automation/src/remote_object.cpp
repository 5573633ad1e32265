/*
 * Carries calls on another process's object over the bus: invoke packs the arguments into one
 * message, waits in Runtime::call and writes the by-reference values back into the caller's span,
 * while the destructor gives the reference up at the owner.
 */
#include "remote_object.h"

#include <QList>
#include <vector>

#include "bus_names.h"
#include "vexa/automation/errors.h"
#include "wire.h"

namespace vexa::automation {

RemoteObject::~RemoteObject() {
  Runtime* runtime = Runtime::existing();
  if (!runtime) return;
  QDBusMessage release = QDBusMessage::createMethodCall(address_.service, address_.path, ObjectInterface, "Release");
  release.setAutoStartService(false);
  runtime->bus().send(release);  // a signal-like call: no answer is awaited (send() marks none as expected)
}

Variant RemoteObject::invoke(std::string_view member, CallKind kind, std::span<Argument> args) {
  Runtime& runtime = Runtime::instance();
  std::vector<Variant> values;
  QList<int> byRefIndexes;
  values.reserve(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    values.push_back(args[i].value);
    if (args[i].byRef) byRefIndexes << int(i);
  }
  QDBusMessage message = QDBusMessage::createMethodCall(address_.service, address_.path, ObjectInterface, "Invoke");
  message.setAutoStartService(false);
  message << QString::fromUtf8(member.data(), qsizetype(member.size())) << int(kind)
          << wireList(values, address_.service) << QVariant::fromValue(byRefIndexes);
  const QDBusMessage answer = runtime.call(message);
  // The signature is compared before the results are indexed, so results[0] and results[1] are
  // sure to exist.
  if (answer.signature() != QLatin1String("(yv)a(yv)")) {
    throw AutomationError(codes::InvalidArgument, "Malformed automation answer.");
  }
  const QList<QVariant> results = answer.arguments();
  std::vector<Variant> byRefValues = readWireList(results[1]);
  if (byRefValues.size() != std::size_t(byRefIndexes.size())) {
    throw AutomationError(codes::InvalidArgument, "Malformed automation answer.");
  }
  // Values come back in the order of byRefIndexes: with arguments 0 and 2 passed by reference, the
  // second value goes into argument 2.
  for (qsizetype i = 0; i < byRefIndexes.size(); ++i) {
    args[std::size_t(byRefIndexes[i])].value = std::move(byRefValues[std::size_t(i)]);
  }
  return readWireValue(results[0]);
}

}  // namespace vexa::automation
