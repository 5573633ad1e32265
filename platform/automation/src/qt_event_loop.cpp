// The event loop's entries of the bus side: Qt's application object, its loop and timers.
#include "qt_event_loop.h"

#include <errno.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "held_work.h"

namespace vexa::automation::bus {
namespace {

// QCoreApplication keeps references to its arguments for its lifetime.
int argumentCount = 1;
// Terminated by a null pointer, as argv is by convention.
char* arguments[] = {program_invocation_short_name, nullptr};

class MadeApplication final : public EventLoop::Application {
  QCoreApplication application_{argumentCount, arguments};
};

class QtTimer final : public RepeatingTimer::Timer {
 public:
  QtTimer(std::chrono::milliseconds interval, std::function<void()> work) {
    // The connection ends with timer_, so destroying the QtTimer also stops the work.
    QObject::connect(&timer_, &QTimer::timeout, std::move(work));
    timer_.start(interval);
  }

 private:
  QTimer timer_;
};

}  // namespace

// Null means that an application object exists already: Qt allows one at a time, and the caller
// must not own that one.
std::unique_ptr<EventLoop::Application> makeApplication() {
  if (QCoreApplication::instance()) return nullptr;
  return std::make_unique<MadeApplication>();
}

bool applicationExists() { return QCoreApplication::instance() != nullptr; }

int runEventLoop() { return QCoreApplication::exec(); }

void quitEventLoop() { QCoreApplication::quit(); }

void post(std::function<void()> work, std::chrono::milliseconds delay) {
  // With the application object as context, the work runs on the application's thread, whichever
  // thread posts it.
  QTimer::singleShot(delay, QCoreApplication::instance(),
                     [work = std::move(work)]() mutable { runOrHold(std::move(work)); });
}

// Needs an existing application object, since the work hangs on its signal.
void atEventLoopEnd(std::function<void()> work) {
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, std::move(work));
}

// Events are served in a nested loop. The loop is also the timer's context, so a timer left over
// when the loop ends early cannot reach a destroyed loop.
void runEventsFor(std::chrono::milliseconds time) {
  QEventLoop loop;
  QTimer::singleShot(time, &loop, &QEventLoop::quit);
  loop.exec();
}

std::unique_ptr<RepeatingTimer::Timer> startTimer(std::chrono::milliseconds interval, std::function<void()> work) {
  return std::make_unique<QtTimer>(interval, std::move(work));
}

}  // namespace vexa::automation::bus
