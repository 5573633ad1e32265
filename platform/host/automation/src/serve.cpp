#include <cstdio>
#include <optional>
#include <stdexcept>

#include "deferred_addins.h"
#include "vexa/automation/event_loop.h"
#include "vexa/automation/objects.h"
#include "vexa/automation/server.h"
#include "vexa/excelserver/excel_server.h"

namespace vexa::excelserver {

namespace {

// How often a server started by CreateObject looks whether any client still holds one of its objects.
constexpr std::chrono::milliseconds ClientCheck{500};

}  // namespace

void NoAddinServices::loadAddin(const std::filesystem::path& file) {
  throw std::runtime_error("Add-ins cannot be loaded here: " + file.string());
}

bool registerExcelServer(const std::filesystem::path& program) {
  return automation::registerServerProgram(ExcelProgId, program, {"serve"});
}

int serveExcel(host::Host& host, AddinServices& addins, bool startedForAutomation, PendingAddins pending) {
  DeferredAddins deferred(addins, std::move(pending));
  // Quit ends the event loop once the answer to the call has gone out.
  auto application = makeApplication(host, deferred, [] { automation::post(automation::quitEventLoop); });
  bool created = false;  // by a client's CreateObject, which also takes the client's first reference
  if (!automation::serveClass(ExcelProgId, [application, &created] {
        created = true;
        return application;
      })) {
    std::fprintf(stderr, "vexa serve: another process serves Excel.Application already\n");
    return 1;
  }
  automation::setActiveObject(ExcelProgId, application);
  if (deferred.waiting())
    automation::setIncomingCallHook([&deferred](automation::Dispatch& object, std::string_view member) {
      if (DeferredAddins::onlyListsAddins(object, member)) return;
      automation::setIncomingCallHook({});
      deferred.openWaiting();
    });

  // Started for a client, the host ends when no client holds any of its objects any more and nobody made
  // it visible, as a spreadsheet started by automation does. A host started for one client alone (a worker)
  // ends with that client, visible or not.
  std::optional<automation::RepeatingTimer> clientCheck;
  if (startedForAutomation) {
    clientCheck.emplace(ClientCheck, [&] {
      const bool clientsGone = automation::servesOneClient() ? automation::oneClientGone()
                                                             : created && automation::exportedObjectCount() == 0 &&
                                                                   !automation::get(*application, "Visible").toBool();
      if (clientsGone) automation::quitEventLoop();
    });
  }
  const int result = automation::runEventLoop();
  automation::setIncomingCallHook({});
  automation::setActiveObject(ExcelProgId, nullptr);
  automation::stopServingClass(ExcelProgId);
  return result;
}

}  // namespace vexa::excelserver
