/*
 * Passes object calls between this process and others over the session bus. Incoming messages go
 * from the bus handler to handle, which checks the sender, lets answer do the work and turns
 * failures into error answers; outgoing ones go through call, which runs an event loop until the
 * answer comes. Objects handed out are kept under a path while some peer is counted as a holder,
 * and a peer that leaves the bus loses its counts. The tables are guarded by mutex_, which is
 * given up before a class factory runs or released objects are destroyed.
 */
#include "runtime.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <climits>
#include <set>
#include <vector>

#include "bus_names.h"
#include "held_work.h"
#include "remote_object.h"
#include "server_launch.h"
#include "vexa/automation/errors.h"
#include "vexa/automation/objects.h"
#include "vexa/win/threads.h"
#include "vexa/win/vector_registers.h"
#include "wire.h"

namespace vexa::automation {
namespace {

// How often a call that waits for its answer looks whether the bus is still there.
constexpr int kConnectionCheck = 100;  // ms

// Stays locked while the constructor runs, so a second thread asking meanwhile waits and gets the
// same runtime.
std::mutex runtimeMutex;
Runtime* runtime = nullptr;

// Folds A to Z alone, whatever the locale: "Demo.App" and "DEMO.APP" share the key "demo.app", and
// other bytes stay as they are.
std::string classKey(std::string_view progId) {
  std::string key(progId);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return key;
}

// Receives every message below /org/vexa on the main thread and hands it to the runtime.
class BusHandler : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  // The lambda owns a copy, so it does not depend on Qt's message staying alive. Returning true
  // tells Qt that the message is taken; the answer is left to handle.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
    bus::runOrHold([message] { Runtime::instance().handle(message); });
    return true;
  }
};

// Compares the whole D-Bus signature, so the code after it may index and convert the arguments:
// with "s", args[0] exists and is a string.
void expectSignature(const QDBusMessage& message, const char* signature) {
  if (message.signature() != QLatin1String(signature)) {
    throw AutomationError(codes::InvalidArgument, "Malformed automation call.");
  }
}

// The text is the first argument of an error reply, so code and argument index become args[1] and
// args[2], where raiseFromErrorAnswer reads them.
QDBusMessage errorAnswer(const QDBusMessage& message, const AutomationError& error) {
  QDBusMessage answer = message.createErrorReply(ErrorName, QString::fromStdString(error.description()));
  answer << int(error.code()) << int(error.argumentIndex());
  return answer;
}

// AutomationError from an error answer.
[[noreturn]] void raiseFromErrorAnswer(const QDBusMessage& answer) {
  const QString name = answer.errorName();
  const std::string text = answer.errorMessage().toStdString();
  if (name == QLatin1String(ErrorName)) {
    const QList<QVariant> args = answer.arguments();
    // An error that carries the text alone still gives a full exception: the code falls back to
    // Exception and the index to -1.
    const int code = args.size() > 1 ? args[1].toInt() : codes::Exception;
    const int argumentIndex = args.size() > 2 ? args[2].toInt() : -1;
    throw AutomationError(code, text, argumentIndex);
  }
  // Names other than ErrorName are not made by errorAnswer. A refusal keeps its meaning; the rest,
  // such as a peer that has left the bus, count as Disconnected with their text in brackets.
  if (name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
    throw AutomationError(codes::AccessDenied, text);
  throw AutomationError(codes::Disconnected, standardErrorText(codes::Disconnected) + " (" + text + ")");
}

// Set on the thread that gets the session bus's connection while it does.
thread_local bool gettingBus = false;
QtMessageHandler formerMessageHandler = nullptr;

// Qt starts the connection's thread on the first use of the bus and then waits for it without end: a thread the
// system refuses would hold the program for ever, so the program ends here, saying why.
void endWhereTheBusThreadFails(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // The flag is per thread, so the same message about a thread started elsewhere goes on to the
  // former handler.
  if (gettingBus && message.startsWith(QLatin1String("QThread::start: Thread creation error"))) {
    // Qt puts the system's reason in brackets at the end.
    const qsizetype open = message.lastIndexOf(QLatin1Char('('));
    // For "x (abc)" the size is 7 and open is 2, so mid(3, 3) gives "abc". Without a bracket at
    // the end the whole message serves as the reason.
    const QString reason = open >= 0 && message.endsWith(QLatin1Char(')'))
                               ? message.mid(open + 1, message.size() - open - 2)
                               : message;
    const std::string text = std::string(program_invocation_short_name) +
                             ": cannot start the thread of the session bus's connection: " + reason.toStdString() +
                             "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    vexa::win::endBlockedProgram(1);
  }
  formerMessageHandler(type, context, message);  // Qt's own handler when none was installed before
}

QDBusConnection sessionBus() {
  // The static makes this happen once. A second installation would return this very handler as the
  // former one, and passing a message on would then recurse without end.
  static const bool watched = [] {
    formerMessageHandler = qInstallMessageHandler(endWhereTheBusThreadFails);
    return true;
  }();
  (void)watched;
  // A signal ends the program while it waits here: nothing it would do to stop reaches this wait.
  const vexa::win::BlockedWait blocked;
  gettingBus = true;
  QDBusConnection bus = QDBusConnection::sessionBus();
  gettingBus = false;
  return bus;
}

}  // namespace

// When the constructor throws, the pointer stays null, so a later call tries again, for example
// once a session bus is there.
Runtime& Runtime::instance() {
  std::lock_guard lock(runtimeMutex);
  if (!runtime) {
    if (!QCoreApplication::instance()) {
      throw AutomationError(codes::ServerUnavailable, "Automation needs the program's application object.");
    }
    runtime = new Runtime();  // lives until the process ends: objects may be released by late destructors
  }
  return *runtime;
}

// Also null once the application object has gone, so a late ~RemoteObject sends nothing then.
// Unlike instance, this makes no runtime.
Runtime* Runtime::existing() {
  std::lock_guard lock(runtimeMutex);
  return QCoreApplication::instance() ? runtime : nullptr;
}

Runtime::Runtime() : bus_(sessionBus()) {
  if (!bus_.isConnected()) {
    throw AutomationError(codes::ServerUnavailable,
                          "The session bus is not available: " + bus_.lastError().message().toStdString());
  }
  ownName_ = bus_.baseService();
  // The wire types must be known before the handler is registered, since messages may arrive from
  // then on.
  registerWireTypes();
  // The handler and the watcher serve on the main thread. Registering makes objects of the handler's own, which
  // are made on the thread that makes the runtime (a worker's, in a worker program) and go with their parent.
  QThread* mainThread = QCoreApplication::instance()->thread();
  auto* handler = new BusHandler();
  bus_.registerVirtualObject(RootPath, handler, QDBusConnection::SubPath);
  handler->moveToThread(mainThread);
  // Starts with no peer to watch; hold adds them as they get references. As the watcher is the
  // context of the connection below, forgetPeer runs on the main thread.
  peerWatcher_ = new QDBusServiceWatcher(QString(), bus_, QDBusServiceWatcher::WatchForUnregistration);
  peerWatcher_->moveToThread(mainThread);
  QObject::connect(peerWatcher_, &QDBusServiceWatcher::serviceUnregistered, peerWatcher_,
                   [this](const QString& peer) { forgetPeer(peer); });
}

// The verdict is kept per peer, so later messages need no question to the bus. The question blocks
// and is therefore asked without mutex_; two threads may both ask and store the same verdict. A
// peer that cannot be looked up counts as disconnected, and nothing is stored for it.
void Runtime::requireTrusted(const QString& service) {
  if (service == ownName_) return;
  {
    std::lock_guard lock(mutex_);
    if (auto found = trust_.find(service); found != trust_.end()) {
      if (found->second) return;
      throw AutomationError(codes::AccessDenied);
    }
  }
  const QDBusReply<uint> uid = bus_.interface()->serviceUid(service);
  if (!uid.isValid()) throw AutomationError(codes::Disconnected);
  const bool trusted = uid.value() == ::getuid();
  {
    std::lock_guard lock(mutex_);
    trust_[service] = trusted;
  }
  if (!trusted) throw AutomationError(codes::AccessDenied);
}

// Each call counts one more reference for the peer, except when the peer owns the object itself:
// it then just gets its own address back. Null travels as an empty service with the path "/",
// because D-Bus has no empty object path, and objectFor turns it into null again.
ObjectAddress Runtime::addressFor(const std::shared_ptr<Dispatch>& object, const QString& peer) {
  if (!object) return {QString(), QStringLiteral("/")};
  if (const auto* remote = dynamic_cast<const RemoteObject*>(object.get())) {
    const ObjectAddress& address = remote->address();
    if (address.service != peer) {
      // The peer gets a reference of its own at the owner, before this process can drop its reference.
      QDBusMessage addRef = QDBusMessage::createMethodCall(address.service, address.path, ObjectInterface, "AddRef");
      // The new holder is named as an argument, because the owner sees this process as the sender
      // of the message.
      addRef << peer;
      addRef.setAutoStartService(false);
      bus_.send(addRef);
    }
    return address;
  }
  QString path;
  {
    std::lock_guard lock(mutex_);
    auto found = exportPaths_.find(object.get());
    if (found != exportPaths_.end()) {
      path = found->second;
    } else {
      path = ObjectsPath + QString::number(nextObjectId_++);
      exportPaths_.emplace(object.get(), path);
      exports_[path].object = object;
      // Expired entries are swept when the table has more than doubled since the last sweep, with
      // 64 to spare, which keeps the cost per export low. The first sweep comes at 65 entries; if
      // 10 survive it, the next comes at 85.
      if (known_.size() > 2 * knownAfterSweep_ + 64) {
        std::erase_if(known_, [](const auto& entry) { return entry.second.expired(); });
        knownAfterSweep_ = known_.size();
      }
      known_.emplace(path, object);
    }
  }
  // hold locks mutex_ itself, and a std::mutex cannot be locked twice by one thread, so the block
  // above has to end first.
  hold(path, peer);
  return {ownName_, path};
}

// Each address of another process becomes a RemoteObject of its own, even for the same object. Its
// destructor sends one Release, which matches the one reference that addressFor counted.
std::shared_ptr<Dispatch> Runtime::objectFor(const ObjectAddress& address) {
  if (address.service.isEmpty()) return nullptr;
  if (address.service == ownName_) {
    std::lock_guard lock(mutex_);
    auto found = known_.find(address.path);
    // The weak entry can outlast its object; lock() then gives null, and the address is treated as
    // disconnected.
    std::shared_ptr<Dispatch> object = found == known_.end() ? nullptr : found->second.lock();
    if (!object) throw AutomationError(codes::Disconnected);
    return object;
  }
  requireTrusted(address.service);
  return std::make_shared<RemoteObject>(address);
}

// A path no longer exported is passed over silently. The peer is watched from its first reference
// to an object, so that forgetPeer can clean up if it ends without releasing.
void Runtime::hold(const QString& path, const QString& peer) {
  bool firstFromPeer = false;
  {
    std::lock_guard lock(mutex_);
    auto found = exports_.find(path);
    if (found == exports_.end()) return;
    firstFromPeer = found->second.holders[peer]++ == 0;
  }
  if (firstFromPeer) peerWatcher_->addWatchedService(peer);
}

// Gives back one of the peer's references; a peer that holds none changes nothing. With a count of
// 2, the first call leaves 1 and the second removes the holder. When the last holder goes, so does
// the export, and an object that lives on gets a new path when it is next handed out.
void Runtime::release(const QString& path, const QString& peer) {
  std::shared_ptr<Dispatch> released;  // destroyed after the lock is given up
  std::lock_guard lock(mutex_);
  auto found = exports_.find(path);
  if (found == exports_.end()) return;
  auto holder = found->second.holders.find(peer);
  if (holder == found->second.holders.end()) return;
  if (--holder->second > 0) return;
  found->second.holders.erase(holder);
  if (!found->second.holders.empty()) return;
  released = std::move(found->second.object);
  // The map is keyed by the bare pointer, so the entry must go while the object still exists: a
  // new object at the same address would otherwise inherit the old path.
  exportPaths_.erase(released.get());
  exports_.erase(found);
}

// Drops all the peer's references at once, whatever their counts, since it can send no Release any
// more. The objects are collected in released and destroyed after the lock is gone: their
// destructors may call the runtime, which would deadlock on mutex_.
void Runtime::forgetPeer(const QString& peer) {
  std::vector<std::shared_ptr<Dispatch>> released;
  {
    std::lock_guard lock(mutex_);
    trust_.erase(peer);
    for (auto it = exports_.begin(); it != exports_.end();) {
      it->second.holders.erase(peer);
      if (it->second.holders.empty()) {
        exportPaths_.erase(it->second.object.get());
        released.push_back(std::move(it->second.object));
        it = exports_.erase(it);
      } else {
        ++it;
      }
    }
  }
  peerWatcher_->removeWatchedService(peer);
}

std::size_t Runtime::exportedObjectCount() {
  std::lock_guard lock(mutex_);
  return exports_.size();
}

// Waits in a nested event loop, so other events, incoming calls among them, are served meanwhile
// and the caller's state may change before this returns. The loop ends by an answer, the time-out,
// a lost bus or the program's end, and the checks after it tell these apart.
QDBusMessage Runtime::call(const QDBusMessage& message) {
  const auto timeout = callTimeout();
  QDBusPendingCall pending = bus_.asyncCall(message, INT_MAX);  // INT_MAX: the bus sets no time limit
  bool timedOut = false;
  if (!pending.isFinished()) {
    const bus::LetWorkThrough callee;  // the callee may call back while this waits
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    QTimer limit;
    if (timeout) {
      limit.setSingleShot(true);
      QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
      });
      limit.start(*timeout);
    }
    // A bus that goes (its daemon ended) never finishes the calls under way: no answer can come any more.
    QTimer connection;
    // Looked at every 100 ms, so a lost bus ends the wait soon even when no time-out is set.
    QObject::connect(&connection, &QTimer::timeout, &loop, [&] {
      if (!bus_.isConnected()) loop.quit();
    });
    connection.start(kConnectionCheck);
    if (!watcher.isFinished()) loop.exec();
  }
  if (!pending.isFinished()) {
    // The answer, when it comes, is dropped.
    if (timedOut) throw AutomationError(codes::CallRejected, "The automation server did not answer in time.");
    if (!bus_.isConnected())
      throw AutomationError(codes::Disconnected, "The session bus has gone: the automation server cannot answer.");
    throw AutomationError(codes::CallRejected, "The call was abandoned because the program is ending.");
  }
  QDBusMessage answer = pending.reply();
  if (answer.type() == QDBusMessage::ErrorMessage) raiseFromErrorAnswer(answer);
  return answer;
}

// A single-use server has a name made from its instance, so it does not compete for the class's
// common name.
QString Runtime::servedBusName(std::string_view progId) const {
  const auto& instance = singleUseInstance();
  return instance ? singleUseBusName(progId, instance->name) : classBusName(progId);
}

// Does nothing in an ordinary server. The test of oneClientServed_ and its setting share one lock,
// so two requests at the same time cannot both be admitted.
void Runtime::admitCreateObject(const QString& peer) {
  const auto& instance = singleUseInstance();
  if (!instance) return;
  const QDBusReply<uint> pid = bus_.interface()->servicePid(peer);
  std::lock_guard lock(mutex_);
  if (oneClientServed_ || !pid.isValid() || pid_t(pid.value()) != instance->client) {
    throw AutomationError(codes::AccessDenied, "This server serves the program that started it, once.");
  }
  oneClientServed_ = true;
}

// The flag is needed because exports_ is also empty before the client has come.
bool Runtime::oneClientReleasedAll() {
  std::lock_guard lock(mutex_);
  return oneClientServed_ && exports_.empty();
}

// The factory is stored before the name is claimed, since a client may ask for an object as soon
// as the name is there. DontQueueService makes a name owned elsewhere fail at once, and the
// factory is then taken out again.
bool Runtime::serveClass(std::string_view progId, ClassFactory create) {
  const QString name = servedBusName(progId);
  {
    std::lock_guard lock(mutex_);
    classes_[classKey(progId)] = std::move(create);
  }
  const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus_.interface()->registerService(
      name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
  if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) return true;
  std::lock_guard lock(mutex_);
  classes_.erase(classKey(progId));
  return false;
}

void Runtime::stopServingClass(std::string_view progId) {
  bool releaseName = false;
  {
    std::lock_guard lock(mutex_);
    // The erase comes first in the condition, so the class goes in either case. The name stays
    // while an active object is set, because GetActiveObject still needs it.
    releaseName = classes_.erase(classKey(progId)) > 0 && !activeObjects_.contains(classKey(progId));
  }
  // Either call is a round trip to the bus: messages sent before it have reached the bus when it returns.
  if (releaseName) {
    bus_.interface()->unregisterService(servedBusName(progId));
  } else {
    bus_.interface()->isServiceRegistered(ownName_);
  }
}

// Replaces the active object, or clears it when given null. While the class is served, the name
// belongs to serveClass and is left alone; otherwise it is claimed with an object and given up
// when the last one is cleared.
void Runtime::setActiveObject(std::string_view progId, std::shared_ptr<Dispatch> object) {
  const std::string key = classKey(progId);
  const QString name = servedBusName(progId);
  const bool active = object != nullptr;
  std::shared_ptr<Dispatch> previous;  // released after the lock is given up
  bool served = false;
  {
    std::lock_guard lock(mutex_);
    served = classes_.contains(key);
    if (auto found = activeObjects_.find(key); found != activeObjects_.end()) {
      previous = std::move(found->second);
      activeObjects_.erase(found);
    }
    if (active) activeObjects_[key] = std::move(object);
  }
  // GetObject finds the running instance under the class's bus name.
  if (served) return;
  if (active) {
    bus_.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                      QDBusConnectionInterface::DontAllowReplacement);
  } else if (previous) {
    bus_.interface()->unregisterService(name);
  }
}

// The factory is copied and runs without the lock, so it may itself call the runtime, for instance
// to set the active object.
std::shared_ptr<Dispatch> Runtime::createLocal(std::string_view progId) {
  ClassFactory create;
  {
    std::lock_guard lock(mutex_);
    auto found = classes_.find(classKey(progId));
    if (found == classes_.end()) return nullptr;
    create = found->second;
  }
  return create();
}

std::shared_ptr<Dispatch> Runtime::activeLocal(std::string_view progId) {
  std::lock_guard lock(mutex_);
  auto found = activeObjects_.find(classKey(progId));
  return found == activeObjects_.end() ? nullptr : found->second;
}

// Trust is checked before anything in the message is acted on. Failures become error answers, so a
// waiting caller is told instead of left to its time-out.
void Runtime::handle(const QDBusMessage& message) {
  QDBusMessage reply;
  try {
    requireTrusted(message.service());
    reply = answer(message);
  } catch (const AutomationError& error) {
    reply = errorAnswer(message, error);
  } catch (const std::exception& error) {
    reply = errorAnswer(message, AutomationError(codes::Exception, error.what()));
  }
  // A Release from ~RemoteObject expects no answer, so its reply is made but not sent.
  if (message.isReplyRequired()) bus_.send(reply);
}

// The factory path creates or finds objects by ProgID; paths below ObjectsPath take Release,
// AddRef and Invoke for one object. Everything else is answered with MemberNotFound.
QDBusMessage Runtime::answer(const QDBusMessage& message) {
  const QString& peer = message.service();
  const QString member = message.member();
  const QList<QVariant> args = message.arguments();
  if (message.path() == QLatin1String(FactoryPath) && message.interface() == QLatin1String(FactoryInterface)) {
    expectSignature(message, "s");
    const std::string progId = args[0].toString().toStdString();
    std::shared_ptr<Dispatch> object;
    if (member == QLatin1String("CreateObject")) {
      // Admission comes before creation, so a refused peer causes no object to be made.
      admitCreateObject(peer);
      object = createLocal(progId);
      if (!object) throw AutomationError(codes::ClassNotRegistered);
    } else if (member == QLatin1String("GetActiveObject")) {
      object = activeLocal(progId);
      if (!object) throw AutomationError(codes::ObjectUnavailable);
    } else {
      throw AutomationError(codes::MemberNotFound);
    }
    return message.createReply(wireValue(Variant(object), peer));
  }
  if (!message.path().startsWith(QLatin1String(ObjectsPath)) || message.interface() != QLatin1String(ObjectInterface)) {
    throw AutomationError(codes::MemberNotFound);
  }
  if (member == QLatin1String("Release")) {
    release(message.path(), peer);
    return message.createReply();
  }
  if (member == QLatin1String("AddRef")) {
    expectSignature(message, "s");
    hold(message.path(), args[0].toString());
    return message.createReply();
  }
  if (member != QLatin1String("Invoke")) throw AutomationError(codes::MemberNotFound);
  expectSignature(message, "sia(yv)ai");
  // This shared pointer keeps the object alive through the call, even if its last holder releases
  // it while the member runs.
  const std::shared_ptr<Dispatch> object = objectFor({ownName_, message.path()});
  const int kind = args[1].toInt();
  // Just one kind may be given: a combination such as 3 (1 and 2) is refused before the cast to
  // CallKind.
  if (kind != 1 && kind != 2 && kind != 4 && kind != 8) throw AutomationError(codes::InvalidArgument);
  std::vector<Argument> values;
  for (Variant& value : readWireList(args[2])) values.push_back({std::move(value), false});
  const auto byRefIndexes = qdbus_cast<QList<int>>(args[3]);
  for (const int index : byRefIndexes) {
    // The negative test comes first, as the conversion would turn -1 into a huge index.
    if (index < 0 || std::size_t(index) >= values.size()) throw AutomationError(codes::InvalidArgument);
    values[std::size_t(index)].byRef = true;
  }
  // The member runs on this thread, straight after Qt's code, and may compute at length (a worker's share of
  // a run).
  const std::string memberName = args[0].toString().toStdString();
  // A copy: the hook may remove itself.
  if (const IncomingCallHook hook = incomingCallHook_) hook(*object, memberName);
  win::clearUpperVectorHalves();
  const Variant result = object->invoke(memberName, CallKind(kind), values);
  std::vector<Variant> byRefValues;
  // One value per requested index, in the caller's order, because RemoteObject::invoke checks the
  // count and assigns by position.
  for (const int index : byRefIndexes) byRefValues.push_back(values[std::size_t(index)].value);
  QDBusMessage reply = message.createReply(wireValue(result, peer));
  reply << wireList(byRefValues, peer);
  return reply;
}

}  // namespace vexa::automation
