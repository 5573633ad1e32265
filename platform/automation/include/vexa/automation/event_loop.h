// The process's event loop, from which automation's calls, answers and served objects run. It belongs to the
// bus side, which is loaded when a process first makes or uses one: a process that never does (a simulation
// without workers) maps none of Qt.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "vexa/automation/export.h"

namespace vexa::automation {

// The process's application object while this lives, made here unless the program made its own first (a
// program with windows makes it with them), which then serves and stays. AutomationError ServerUnavailable
// when the bus side cannot be loaded.
class VEXA_AUTOMATION_API EventLoop {
 public:
  EventLoop();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  class Application;

 private:
  std::unique_ptr<Application> made_;
};

// Whether the process has an application object, whoever made it.
VEXA_AUTOMATION_API bool eventLoopExists();

// Runs the main event loop until quitEventLoop; its exit status.
VEXA_AUTOMATION_API int runEventLoop();
VEXA_AUTOMATION_API void quitEventLoop();

// Runs `work` from the main event loop once `delay` has passed; false, and nothing runs, without an
// application object. Any thread may post.
VEXA_AUTOMATION_API bool post(std::function<void()> work, std::chrono::milliseconds delay = {});

// Runs `work` as the main event loop is about to end; false without an application object.
VEXA_AUTOMATION_API bool atEventLoopEnd(std::function<void()> work);

// Runs the calling thread's events (answers to calls, timers) for the time given.
VEXA_AUTOMATION_API void runEventsFor(std::chrono::milliseconds time);

// While one lives, the calls other processes make on this process's objects and the work posted to the event
// loop wait; they run in order from the event loop once the last has ended. Long work on the main thread that
// lets the events run in its middle (a run's progress window) so starts no other work there. A call this thread
// makes meanwhile lets new calls through while it waits for its answer, as before: its callee may call back.
// Made and destroyed on the main thread; holds nothing in a process that has not reached the bus.
class VEXA_AUTOMATION_API HeldWork {
 public:
  HeldWork();
  ~HeldWork();
  HeldWork(const HeldWork&) = delete;
  HeldWork& operator=(const HeldWork&) = delete;

 private:
  bool held_;
};

// Runs `work` from the main event loop every `interval` while this lives.
class VEXA_AUTOMATION_API RepeatingTimer {
 public:
  RepeatingTimer(std::chrono::milliseconds interval, std::function<void()> work);
  ~RepeatingTimer();
  RepeatingTimer(const RepeatingTimer&) = delete;
  RepeatingTimer& operator=(const RepeatingTimer&) = delete;

  class Timer;

 private:
  std::unique_ptr<Timer> timer_;
};

}  // namespace vexa::automation
