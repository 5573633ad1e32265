/*
 * Turns signals of a named event into queued calls of a callback on the context object's thread.
 * start() opens the event and runs a thread that waits for its count to move; stop() ends and
 * joins that thread. When the event or the thread cannot be created, the object stays idle and
 * start() can be tried again.
 */
#include "handshake_watch.h"

#include <chrono>
#include <memory>
#include <system_error>

#include <vexa/win/named_event.h>
#include <vexa/win/threads.h>

#include "vxk/handshake_event.h"

namespace vxkrslts {

HandshakeWatch::HandshakeWatch(QObject* context, std::function<void()> changed)
    : context_(context), changed_(std::move(changed)) {}

HandshakeWatch::~HandshakeWatch() { stop(); }

void HandshakeWatch::start() {
  if (thread_.joinable()) return;
  try {
    event_ = std::make_shared<vexa::win::NamedEvent>(vxk::kHandshakeEventName);
  } catch (const std::exception&) {
    return;  // the timers alone answer
  }
  stopping_ = false;
  try {
    thread_ = vexa::win::startThread("the thread that watches the engine's handshake", [this, event = event_] {
    uint32_t seen = event->count();
    while (!stopping_) {
      if (!event->waitPast(seen, std::chrono::milliseconds(500))) continue;
      seen = event->count();
      if (stopping_ || posted_.exchange(true)) continue;
      QMetaObject::invokeMethod(
          context_.data(),
          [this] {
            // Cleared before the callback runs, so a change that arrives during it posts another
            // call.
            posted_ = false;
            changed_();
          },
            Qt::QueuedConnection);
      }
    });
  } catch (const std::system_error&) {
    event_.reset();  // the timers alone answer
  }
}

void HandshakeWatch::stop() {
  if (!thread_.joinable()) return;
  // Set before the signal, so the woken thread finds it and leaves its loop.
  stopping_ = true;
  // Wakes the thread at once; a waiter of another process only looks at its words again.
  event_->signal();
  thread_.join();
  event_.reset();
  posted_ = false;
}

}  // namespace vxkrslts
