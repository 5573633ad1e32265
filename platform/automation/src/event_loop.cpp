#include "vexa/automation/event_loop.h"

#include <dlfcn.h>

#include "bus_part.h"
#include "vexa/automation/errors.h"

namespace vexa::automation {
namespace {

// Whether Qt's core library is in the process, asked without loading it. The application object is Qt's: where
// Qt is not loaded there is none, and asking the bus side would load Qt for nothing.
bool qtLoaded() {
  void* qt = dlopen("libQt6Core.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (qt) dlclose(qt);
  return qt != nullptr;
}

}  // namespace

EventLoop::EventLoop() : made_(busPart().makeApplication()) {}

EventLoop::~EventLoop() = default;

bool eventLoopExists() {
  if (!loadedBusPart() && !qtLoaded()) return false;
  try {
    return busPart().applicationExists();
  } catch (const AutomationError&) {
    return false;  // without the bus side the program's own application object runs no automation
  }
}

int runEventLoop() { return busPart().runEventLoop(); }

void quitEventLoop() { busPart().quitEventLoop(); }

bool post(std::function<void()> work, std::chrono::milliseconds delay) {
  if (!eventLoopExists()) return false;
  busPart().post(std::move(work), delay);
  return true;
}

bool atEventLoopEnd(std::function<void()> work) {
  if (!eventLoopExists()) return false;
  busPart().atEventLoopEnd(std::move(work));
  return true;
}

void runEventsFor(std::chrono::milliseconds time) { busPart().runEventsFor(time); }

HeldWork::HeldWork() : held_(loadedBusPart() != nullptr) {
  if (held_) loadedBusPart()->holdWork();
}

HeldWork::~HeldWork() {
  if (held_) loadedBusPart()->releaseWork();
}

RepeatingTimer::RepeatingTimer(std::chrono::milliseconds interval, std::function<void()> work)
    : timer_(busPart().startTimer(interval, std::move(work))) {}

RepeatingTimer::~RepeatingTimer() = default;

}  // namespace vexa::automation
