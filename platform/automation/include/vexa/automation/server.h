// Serving classes to other processes. A program serves a class by ProgID while its event loop runs; the
// class is registered in the Windows directory (VEXA_WINDIR, file CLASSES.INI) with the program that serves
// it, which CreateObject starts, without a shell, with the registered arguments followed by AutomationFlag.
// Only processes of the same user and object namespace reach the served objects.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/automation/dispatch.h"
#include "vexa/automation/event_loop.h"
#include "vexa/automation/export.h"

namespace vexa::automation {

using ClassFactory = std::function<std::shared_ptr<Dispatch>()>;

// The argument that tells a program it was started to serve automation clients.
inline constexpr std::string_view AutomationFlag = "--automation";
VEXA_AUTOMATION_API bool startedForAutomation(int argc, const char* const* argv);

// Serves the class from this process: each CreateObject of another process of the namespace gets a new
// object from `create`. False when another process serves the class already.
VEXA_AUTOMATION_API bool serveClass(std::string_view progId, ClassFactory create);
// Gives the class up. A server calls it before it ends: it also waits until the answers this process has
// sent (to a ShutDown call, say) have reached the bus.
VEXA_AUTOMATION_API void stopServingClass(std::string_view progId);

// The running instance that GetObject of the class returns (the class need not be served); null revokes it.
VEXA_AUTOMATION_API void setActiveObject(std::string_view progId, std::shared_ptr<Dispatch> object);

// Registers the program that serves the class. The program must be an absolute path; an argument must not
// hold a line break. False when the registry file cannot be written.
VEXA_AUTOMATION_API bool registerServerProgram(std::string_view progId, const std::filesystem::path& program,
                                               const std::vector<std::string>& arguments = {});
VEXA_AUTOMATION_API bool unregisterServerProgram(std::string_view progId);

// Whether this process was started by createSingleUseObject. Such a server answers the CreateObject of the
// process that started it, once; it should end as soon as oneClientGone().
VEXA_AUTOMATION_API bool servesOneClient();
// The client that started this single-use server has ended, or holds none of its objects any more.
VEXA_AUTOMATION_API bool oneClientGone();

// Called on the serving thread before each call another process makes on one of this process's objects, with
// the object and the member's name: a server that puts work off until a client needs it does it there. An
// empty hook (the default) removes it; the hook may remove itself.
using IncomingCallHook = std::function<void(Dispatch& object, std::string_view member)>;
VEXA_AUTOMATION_API void setIncomingCallHook(IncomingCallHook hook);

// How many of this process's objects other processes hold references to.
VEXA_AUTOMATION_API std::size_t exportedObjectCount();

// How long CreateObject waits for the program it started to serve the class: a start on a busy machine may
// take many times what it takes on a quiet one.
inline constexpr std::chrono::seconds ServerStartLimit{120};

// How long a server that serves waits for the client that started it (ServerWatch).
inline constexpr std::chrono::seconds ClientArrivalLimit{30};

// Whether this process's connection to the session bus is still up (false once the bus has ended).
VEXA_AUTOMATION_API bool busConnected();

// Ends a server that no client can want any more, through `end`, from the main event loop while this lives:
// once the session bus has gone, or when, a ClientArrivalLimit after it was made, no client has made itself
// known (`clientKnown` is false) and none holds one of its objects: the client that started it went away.
class VEXA_AUTOMATION_API ServerWatch {
 public:
  ServerWatch(std::function<bool()> clientKnown, std::function<void()> end);

 private:
  RepeatingTimer timer_;
};

}  // namespace vexa::automation
