#include "bus_part.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "broadcast_sender.h"
#include "server_launch.h"
#include "vexa/automation/errors.h"
#include "vexa/win/atoms.h"
#include "vexa/win/library.h"
#include "vexa/win/process.h"

namespace vexa::automation {
namespace {

constexpr char BusPartFile[] = "libvexa_automation_bus.so";

std::atomic<const BusPart*> loaded = nullptr;

thread_local std::optional<std::chrono::milliseconds> threadCallTimeout;

// Registered messages share the namespace's atom table with global atoms, under names of their own.
constexpr std::string_view AtomPrefix = "registered window message:";

// Whether the session bus may be reached, where the bus library looks for it: its address in the
// environment, the user's bus socket in XDG_RUNTIME_DIR, or an X display to start one for. Without any,
// loading the bus side and Qt's failed attempt to connect cost a short simulation a tenth of its time.
bool sessionBusMayExist() {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
  };
  if (set("DBUS_SESSION_BUS_ADDRESS") || set("DISPLAY")) return true;
  std::error_code error;
  const char* runtime = set("XDG_RUNTIME_DIR");
  return runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", error);
}

// A library beside this one, loaded for the rest of the process. Throws win::LibraryError.
const win::Library& keptLibraryBeside(const char* file) {
  return *new win::Library(win::Library::load(win::moduleDirectory(reinterpret_cast<const void*>(&busPart)), file));
}

}  // namespace

const BusPart& busPart() {
  if (const BusPart* part = loaded.load(std::memory_order_acquire)) return *part;
  static std::mutex loading;
  std::lock_guard lock(loading);
  if (const BusPart* part = loaded.load(std::memory_order_acquire)) return *part;
  try {
    // Never unloaded: the bus side's objects and Qt's threads live until the process ends.
    static const win::Library& library = keptLibraryBeside(BusPartFile);
    const BusPart* part = library.bind<BusPartEntryFunction>(BusPartEntry)();
    loaded.store(part, std::memory_order_release);
    return *part;
  } catch (const win::LibraryError& failure) {
    throw AutomationError(codes::ServerUnavailable,
                          "The automation bus library cannot be loaded: " + failure.name() + ": " + failure.detail());
  }
}

const BusPart* loadedBusPart() { return loaded.load(std::memory_order_acquire); }

// Objects and classes.

std::shared_ptr<Dispatch> createObject(std::string_view progId) { return busPart().createObject(progId); }

SingleUseObject createSingleUseObject(std::string_view progId, const std::function<void(pid_t)>& started) {
  return busPart().createSingleUseObject(progId, started);
}

std::shared_ptr<Dispatch> getObject(std::string_view progId) { return busPart().getObject(progId); }

std::shared_ptr<Dispatch> getOwnObject(std::string_view progId) {
  // A process that never reached the bus registered no object of its own.
  const BusPart* part = loadedBusPart();
  return part ? part->getOwnObject(progId) : nullptr;
}

void setCallTimeout(std::optional<std::chrono::milliseconds> timeout) { threadCallTimeout = timeout; }
std::optional<std::chrono::milliseconds> callTimeout() { return threadCallTimeout; }

ScopedCallTimeout::ScopedCallTimeout(std::optional<std::chrono::milliseconds> timeout) : previous_(threadCallTimeout) {
  threadCallTimeout = timeout;
}
ScopedCallTimeout::~ScopedCallTimeout() { threadCallTimeout = previous_; }

bool startedForAutomation(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == AutomationFlag) return true;
  }
  return false;
}

bool serveClass(std::string_view progId, ClassFactory create) {
  return busPart().serveClass(progId, std::move(create));
}

void stopServingClass(std::string_view progId) { busPart().stopServingClass(progId); }

void setActiveObject(std::string_view progId, std::shared_ptr<Dispatch> object) {
  busPart().setActiveObject(progId, std::move(object));
}

bool servesOneClient() { return singleUseInstance().has_value(); }

bool oneClientGone() {
  const auto& instance = singleUseInstance();
  if (!instance) return false;
  return !processRuns(instance->client) || busPart().oneClientReleasedAll();
}

void setIncomingCallHook(IncomingCallHook hook) { busPart().setIncomingCallHook(std::move(hook)); }

std::size_t exportedObjectCount() { return busPart().exportedObjectCount(); }

bool busConnected() {
  const BusPart* part = loadedBusPart();
  return part && part->busConnected();
}

bool sameObject(const std::shared_ptr<Dispatch>& a, const std::shared_ptr<Dispatch>& b) {
  if (a == b) return true;
  // Only the bus side makes references to objects of other processes.
  const BusPart* part = loadedBusPart();
  return a && b && part && part->sameRemoteObject(*a, *b);
}

// Window messages.

uint32_t registerWindowMessage(std::string_view name) {
  if (name.empty() || name.size() + AtomPrefix.size() > win::MaxAtomLength) return 0;
  const std::string atomName = std::string(AtomPrefix) + std::string(name);
  // Registered messages stay for the session: the atom is added once per process and never deleted.
  if (const win::Atom atom = win::globalFindAtom(atomName)) return atom;
  return win::globalAddAtom(atomName);
}

bool broadcastWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  if (!sessionBusMayExist()) return false;
  try {
    // Loaded once; a failed load is tried again at the next broadcast.
    static BroadcastSenderFunction* const send =
        keptLibraryBeside(BroadcastSenderFile).bind<BroadcastSenderFunction>(BroadcastSenderEntry);
    return send(message, wParam, lParam);
  } catch (const win::LibraryError&) {
    return false;  // the sender cannot be loaded: nothing was sent
  }
}

WindowMessageListener::WindowMessageListener(uint32_t message, WindowMessageHandler handler)
    : receiver_(busPart().listen(message, std::move(handler))) {}

WindowMessageListener::~WindowMessageListener() = default;

}  // namespace vexa::automation
