#include "bus_side.h"

#include <signal.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <exception>

#include <vexa/win/process.h>

#include "bus_names.h"
#include "class_registry.h"
#include "runtime.h"
#include "server_launch.h"
#include "vexa/automation/errors.h"
#include "vexa/automation/objects.h"
#include "vexa/automation/server.h"
#include "wire.h"

namespace vexa::automation {
namespace {

bool nameServed(Runtime& runtime, const QString& name) {
  const QDBusReply<bool> served = runtime.bus().interface()->isServiceRegistered(name);
  return served.isValid() && served.value();
}

std::shared_ptr<Dispatch> askFactory(Runtime& runtime, const QString& name, const char* member,
                                     std::string_view progId) {
  const QDBusReply<QString> owner = runtime.bus().interface()->serviceOwner(name);
  if (!owner.isValid()) throw AutomationError(codes::ServerUnavailable);
  runtime.requireTrusted(owner.value());
  QDBusMessage message = QDBusMessage::createMethodCall(owner.value(), FactoryPath, FactoryInterface, member);
  message.setAutoStartService(false);
  message << QString::fromUtf8(progId.data(), qsizetype(progId.size()));
  const QDBusMessage answer = runtime.call(message);
  if (answer.signature() != QLatin1String("(yv)")) {
    throw AutomationError(codes::InvalidArgument, "Malformed automation answer.");
  }
  return readWireValue(answer.arguments()[0]).toObject();
}

// Waits, with the event loop running, until the started program serves the name, and asks its factory for an
// object of the class at once: the look runs also while a wait nested in this one (a call this process answers
// meanwhile, which may itself start a program) holds this one up, and a server that no client has asked soon
// after it serves takes its client for gone and ends.
std::shared_ptr<Dispatch> awaitObject(Runtime& runtime, const QString& name, pid_t server, const std::string& program,
                                      std::string_view progId) {
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QTimer poll;
  std::string failure;
  std::shared_ptr<Dispatch> object;
  std::exception_ptr refused;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (nameServed(runtime, name)) {
      poll.stop();  // the factory's call runs the event loop
      try {
        object = askFactory(runtime, name, "CreateObject", progId);
      } catch (...) {
        refused = std::current_exception();
      }
      loop.quit();
    } else if (!processRuns(server)) {
      failure = program + " ended without serving the class.";
      loop.quit();
    } else if (clock.elapsed() > std::chrono::milliseconds(ServerStartLimit).count()) {
      failure = program + " did not serve the class in time.";
      loop.quit();
    }
  });
  poll.start(10);
  loop.exec();
  if (refused) std::rethrow_exception(refused);
  if (object) return object;
  // A second server started at the same time may have ended because the first one took the name.
  if (!nameServed(runtime, name)) throw AutomationError(codes::ServerExecFailure, failure);
  return askFactory(runtime, name, "CreateObject", progId);
}

}  // namespace

namespace bus {

std::shared_ptr<Dispatch> createObject(std::string_view progId) {
  Runtime& runtime = Runtime::instance();
  if (auto object = runtime.createLocal(progId)) return object;
  const QString name = classBusName(progId);
  if (!nameServed(runtime, name)) {
    const auto server = registeredServerProgram(progId);
    if (!server) throw AutomationError(codes::ClassNotRegistered, "Class not registered: " + std::string(progId));
    std::vector<std::string> arguments = server->arguments;
    arguments.emplace_back(AutomationFlag);
    const pid_t pid = launchServerProgram(server->program, arguments);
    return awaitObject(runtime, name, pid, server->program.string(), progId);
  }
  return askFactory(runtime, name, "CreateObject", progId);
}

SingleUseObject createSingleUseObject(std::string_view progId, const std::function<void(pid_t)>& started) {
  Runtime& runtime = Runtime::instance();
  const auto server = registeredServerProgram(progId);
  if (!server) throw AutomationError(codes::ClassNotRegistered, "Class not registered: " + std::string(progId));
  static std::atomic<uint64_t> serial = 0;
  const std::string instance = std::to_string(::getpid()) + "." + std::to_string(++serial);
  std::vector<std::string> arguments = server->arguments;
  arguments.emplace_back(AutomationFlag);
  const pid_t pid = launchServerProgram(server->program, arguments, instance);
  if (started) started(pid);
  try {
    return {awaitObject(runtime, singleUseBusName(progId, instance), pid, server->program.string(), progId), pid};
  } catch (...) {
    vexa::win::signalChildProgram(static_cast<uint32_t>(pid), SIGKILL);  // a server that never served us is nobody's
    throw;
  }
}

std::shared_ptr<Dispatch> getObject(std::string_view progId) {
  Runtime& runtime = Runtime::instance();
  if (auto object = runtime.activeLocal(progId)) return object;
  const QString name = classBusName(progId);
  if (!nameServed(runtime, name)) throw AutomationError(codes::ObjectUnavailable);
  return askFactory(runtime, name, "GetActiveObject", progId);
}

}  // namespace bus
}  // namespace vexa::automation
