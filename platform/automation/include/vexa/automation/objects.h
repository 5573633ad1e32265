// Objects of creatable classes, found by ProgID (without regard to case) in the object namespace
// (VEXA_NAMESPACE). A class is served by a program on the user's session bus; when no process serves it yet,
// CreateObject starts the program registered for it in the Windows directory and waits until it serves.
//
// Calls to objects of other processes wait for their answer while the calling thread's event loop runs
// (timers fire, windows redraw, and calls into this process's own objects are answered meanwhile). They may
// last minutes: there is no time limit unless the caller sets one. The process needs a QCoreApplication (or
// QApplication) before its first use of automation.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "vexa/automation/dispatch.h"
#include "vexa/automation/export.h"

namespace vexa::automation {

// A new object of the class. AutomationError ClassNotRegistered when no process serves the class and none
// is registered for it; ServerExecFailure when the program cannot start or does not serve the class in time.
VEXA_AUTOMATION_API std::shared_ptr<Dispatch> createObject(std::string_view progId);

// A new object of the class from a server process of its own, which serves this process alone: the
// program registered for the class is started for every call (a single-use class), as this process's child,
// reaped the moment it ends. The server ends when this process holds none of its objects any more, or ends.
// `started`, when given, is told the server's process id as soon as it is started, before it serves (so that the
// caller may end a server that hangs in its start). AutomationError as for createObject.
struct SingleUseObject {
  std::shared_ptr<Dispatch> object;
  pid_t serverProcess = 0;
};
VEXA_AUTOMATION_API SingleUseObject createSingleUseObject(std::string_view progId,
                                                          const std::function<void(pid_t)>& started = {});

// False once the process (a server) has ended; a zombie counts as ended, and so
// does a process whose end is under way (it may have left the bus already).
VEXA_AUTOMATION_API bool processRuns(pid_t pid);
// The same read from a process's /proc/<pid>/stat line.
VEXA_AUTOMATION_API bool processRunsByStat(std::string_view stat);

// The running instance of the class (what its server registered as active). ObjectUnavailable when there is
// none; no program is started.
VEXA_AUTOMATION_API std::shared_ptr<Dispatch> getObject(std::string_view progId);

// The running instance of the class that this process registered itself (setActiveObject), or null: a
// library inside a server reaches the server's own object, never another process's.
VEXA_AUTOMATION_API std::shared_ptr<Dispatch> getOwnObject(std::string_view progId);

// The longest that a call to another process's object waits for its answer before it fails with
// CallRejected; nullopt (the default) waits as long as the call lasts. Set per thread.
VEXA_AUTOMATION_API void setCallTimeout(std::optional<std::chrono::milliseconds> timeout);
VEXA_AUTOMATION_API std::optional<std::chrono::milliseconds> callTimeout();

// Sets the call time-out of this thread for its lifetime.
class VEXA_AUTOMATION_API ScopedCallTimeout {
 public:
  explicit ScopedCallTimeout(std::optional<std::chrono::milliseconds> timeout);
  ~ScopedCallTimeout();
  ScopedCallTimeout(const ScopedCallTimeout&) = delete;
  ScopedCallTimeout& operator=(const ScopedCallTimeout&) = delete;

 private:
  std::optional<std::chrono::milliseconds> previous_;
};

}  // namespace vexa::automation
