// Wakes the main window as soon as the simulating process changes a handshake word of the engine instance
// (a real-time update or a convergence test asked for, the run's end), through the engine's handshake event,
// so that the answer follows the request at once and not at the next tick of the window's timers. The timers
// stay: they are the fall-back when no event comes, and they decide whether an answer is due at all.
#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace vexa::win {
class NamedEvent;
}

namespace vxkrslts {

class HandshakeWatch {
 public:
  // `changed` runs on the thread of `context`, once for any number of changes made before it runs.
  HandshakeWatch(QObject* context, std::function<void()> changed);
  ~HandshakeWatch();
  HandshakeWatch(const HandshakeWatch&) = delete;
  HandshakeWatch& operator=(const HandshakeWatch&) = delete;

  // Watches the event of the present namespace from now on (again, after a stop); nothing when it watches.
  void start();
  void stop();

 private:
  QPointer<QObject> context_;
  std::function<void()> changed_;
  std::shared_ptr<vexa::win::NamedEvent> event_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> posted_{false};
};

}  // namespace vxkrslts
