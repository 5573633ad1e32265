// The bus side of automation lives in libvexa_automation_bus.so beside this library, which loads it the first
// time a process needs the bus: a process that never does (a simulation without windows, a worker host)
// maps none of Qt's libraries for automation. The bus side hands this library one table of its entries.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "vexa/automation/dispatch.h"
#include "vexa/automation/event_loop.h"
#include "vexa/automation/objects.h"
#include "vexa/automation/server.h"
#include "vexa/automation/window_messages.h"

namespace vexa::automation {

// What a listener holds while it listens; the bus side's receiver stops listening when it is destroyed.
class WindowMessageListener::Receiver {
 public:
  virtual ~Receiver() = default;
};

// The application object the bus side made, which goes with it.
class EventLoop::Application {
 public:
  virtual ~Application() = default;
};

// A repeating timer of the bus side, stopped when it is destroyed.
class RepeatingTimer::Timer {
 public:
  virtual ~Timer() = default;
};

struct BusPart {
  std::shared_ptr<Dispatch> (*createObject)(std::string_view progId);
  SingleUseObject (*createSingleUseObject)(std::string_view progId, const std::function<void(pid_t)>& started);
  std::shared_ptr<Dispatch> (*getObject)(std::string_view progId);
  std::shared_ptr<Dispatch> (*getOwnObject)(std::string_view progId);
  bool (*serveClass)(std::string_view progId, ClassFactory create);
  void (*stopServingClass)(std::string_view progId);
  void (*setActiveObject)(std::string_view progId, std::shared_ptr<Dispatch> object);
  void (*setIncomingCallHook)(IncomingCallHook hook);
  std::size_t (*exportedObjectCount)();
  bool (*oneClientReleasedAll)();
  bool (*busConnected)();
  // Whether both are references to one object of another process.
  bool (*sameRemoteObject)(const Dispatch& a, const Dispatch& b);
  std::unique_ptr<WindowMessageListener::Receiver> (*listen)(uint32_t message, WindowMessageHandler handler);
  // Null when the program made its application object itself.
  std::unique_ptr<EventLoop::Application> (*makeApplication)();
  bool (*applicationExists)();
  int (*runEventLoop)();
  void (*quitEventLoop)();
  void (*post)(std::function<void()> work, std::chrono::milliseconds delay);
  void (*holdWork)();
  void (*releaseWork)();
  void (*atEventLoopEnd)(std::function<void()> work);
  void (*runEventsFor)(std::chrono::milliseconds time);
  std::unique_ptr<RepeatingTimer::Timer> (*startTimer)(std::chrono::milliseconds interval, std::function<void()> work);
};

// The entry of the bus side that gives the table.
inline constexpr char BusPartEntry[] = "VexaAutomationBusPart";
using BusPartEntryFunction = const BusPart*();

// The bus side, loaded on the first call. AutomationError ServerUnavailable when it cannot be loaded.
const BusPart& busPart();
// The bus side when it has been loaded, else null: what needs the bus only once it is in use asks this.
const BusPart* loadedBusPart();

}  // namespace vexa::automation
