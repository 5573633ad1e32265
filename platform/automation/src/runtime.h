// The process's side of the bus: its connection, the objects it hands out to other processes, the classes
// it serves, the peers it trusts, and calls that wait for their answer while the event loop runs.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "vexa/automation/dispatch.h"
#include "vexa/automation/server.h"

class QDBusServiceWatcher;

namespace vexa::automation {

struct ObjectAddress {
  QString service;  // the owner's unique bus name
  QString path;
  friend bool operator==(const ObjectAddress&, const ObjectAddress&) = default;
};

class Runtime {
 public:
  // The process's runtime, made on first use. AutomationError ServerUnavailable without a QCoreApplication
  // or without a session bus.
  static Runtime& instance();
  // The runtime when it has been made, else null (for destructors that run late).
  static Runtime* existing();

  QDBusConnection& bus() { return bus_; }
  const QString& ownName() const { return ownName_; }

  // Peers are trusted when they run as this user. AccessDenied otherwise.
  void requireTrusted(const QString& service);

  // The address under which `peer` reaches the object: an object of this process is exported and counted
  // for the peer; a third process's object gets one more holder there.
  ObjectAddress addressFor(const std::shared_ptr<Dispatch>& object, const QString& peer);
  // The object at an address: this process's own object, or a new reference to another process's.
  std::shared_ptr<Dispatch> objectFor(const ObjectAddress& address);

  // Sends a call and waits for its answer while the thread's event loop runs; the call time-out applies.
  // Error answers raise AutomationError.
  QDBusMessage call(const QDBusMessage& message);

  bool serveClass(std::string_view progId, ClassFactory create);
  void stopServingClass(std::string_view progId);
  void setActiveObject(std::string_view progId, std::shared_ptr<Dispatch> object);
  // This process's own class or active object, or null.
  std::shared_ptr<Dispatch> createLocal(std::string_view progId);
  std::shared_ptr<Dispatch> activeLocal(std::string_view progId);
  std::size_t exportedObjectCount();
  // A single-use server: its client's CreateObject was answered and the client holds nothing any more.
  bool oneClientReleasedAll();

  void setIncomingCallHook(IncomingCallHook hook) { incomingCallHook_ = std::move(hook); }

  // Handles one incoming message addressed below /org/vexa.
  void handle(const QDBusMessage& message);

 private:
  Runtime();

  struct Export {
    std::shared_ptr<Dispatch> object;
    std::map<QString, int> holders;  // peer's unique name -> references it holds
  };
  void hold(const QString& path, const QString& peer);
  void release(const QString& path, const QString& peer);
  void forgetPeer(const QString& peer);
  QDBusMessage answer(const QDBusMessage& message);

  QDBusConnection bus_;
  QString ownName_;
  QDBusServiceWatcher* peerWatcher_ = nullptr;
  std::mutex mutex_;
  uint64_t nextObjectId_ = 1;
  std::map<QString, Export> exports_;
  std::unordered_map<const Dispatch*, QString> exportPaths_;
  // Every path handed out while its object lives: an answer may bring back an object of this process
  // after its holders have given it up, while the call's own arguments still keep it.
  std::map<QString, std::weak_ptr<Dispatch>> known_;
  std::size_t knownAfterSweep_ = 0;
  std::map<QString, bool> trust_;
  std::map<std::string, ClassFactory> classes_;                     // by lower-case ProgID
  std::map<std::string, std::shared_ptr<Dispatch>> activeObjects_;  // by lower-case ProgID
  IncomingCallHook incomingCallHook_;
  bool oneClientServed_ = false;  // a single-use server answered its client's CreateObject
  // The bus name of a served class: the namespace's, or this single-use server's own.
  QString servedBusName(std::string_view progId) const;
  // A single-use server answers one CreateObject, from the process that started it.
  void admitCreateObject(const QString& peer);
};

}  // namespace vexa::automation
