// The bus side's one export: the table of its entries, which the core loads it for.
#include "bus_side.h"
#include "held_work.h"
#include "qt_event_loop.h"
#include "remote_object.h"
#include "runtime.h"

namespace vexa::automation {
namespace {

// The initializers must keep the order of BusPart's fields, and a field left out here would be a
// null function pointer that the core calls unchecked. The lambdas capture nothing, which is what
// lets them convert to plain function pointers.
const BusPart entries{
    .createObject = bus::createObject,
    .createSingleUseObject = bus::createSingleUseObject,
    .getObject = bus::getObject,
    .getOwnObject =
        [](std::string_view progId) -> std::shared_ptr<Dispatch> {
      // Runtime::existing() can give null; this question then answers null too instead of going on
      // to Runtime::instance().
      Runtime* runtime = Runtime::existing();
      return runtime ? runtime->activeLocal(progId) : nullptr;
    },
    .serveClass = [](std::string_view progId,
                     ClassFactory create) { return Runtime::instance().serveClass(progId, std::move(create)); },
    .stopServingClass = [](std::string_view progId) { Runtime::instance().stopServingClass(progId); },
    .setActiveObject = [](std::string_view progId,
                          std::shared_ptr<Dispatch> object) { Runtime::instance().setActiveObject(progId, std::move(object)); },
    .setIncomingCallHook = [](IncomingCallHook hook) { Runtime::instance().setIncomingCallHook(std::move(hook)); },
    .exportedObjectCount = [] { return Runtime::instance().exportedObjectCount(); },
    .oneClientReleasedAll = [] { return Runtime::instance().oneClientReleasedAll(); },
    .busConnected =
        [] {
          Runtime* runtime = Runtime::existing();
          return runtime && runtime->bus().isConnected();
        },
    .sameRemoteObject =
        [](const Dispatch& a, const Dispatch& b) {
          // The pointer form of dynamic_cast gives null for a Dispatch of another kind, so a pair
          // with a local object in it compares as different; sameObject has already matched equal
          // pointers before it asks here.
          const auto* remoteA = dynamic_cast<const RemoteObject*>(&a);
          const auto* remoteB = dynamic_cast<const RemoteObject*>(&b);
          return remoteA && remoteB && remoteA->address() == remoteB->address();
        },
    .listen = bus::listen,
    .makeApplication = bus::makeApplication,
    .applicationExists = bus::applicationExists,
    .runEventLoop = bus::runEventLoop,
    .quitEventLoop = bus::quitEventLoop,
    .post = bus::post,
    .holdWork = bus::holdWork,
    .releaseWork = bus::releaseWork,
    .atEventLoopEnd = bus::atEventLoopEnd,
    .runEventsFor = bus::runEventsFor,
    .startTimer = bus::startTimer,
};

}  // namespace
}  // namespace vexa::automation

// C linkage keeps the symbol equal to the string in BusPartEntry, by which busPart() binds it, so
// name and signature must change together with BusPartEntry and BusPartEntryFunction. The table is
// static, so the pointer stays valid as long as the library is loaded.
extern "C" __attribute__((visibility("default"))) const vexa::automation::BusPart* VexaAutomationBusPart() {
  return &vexa::automation::entries;
}
