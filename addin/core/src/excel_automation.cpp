#include "excel_automation.h"

#include <signal.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include <vexa/automation/errors.h>
#include <vexa/automation/event_loop.h>
#include <vexa/automation/objects.h>
#include <vexa/win/clock.h>
#include <vexa/win/ini.h>
#include <vexa/win/library.h>
#include <vexa/win/message_box.h>
#include <vexa/win/named_mutex.h>
#include <vexa/win/process.h>
#include <vexa/win/shared_memory.h>

#include "job_slave_publication.h"

namespace kestra {
namespace {

using vexa::automation::AutomationError;
using vexa::automation::Dispatch;
using vexa::automation::Variant;

constexpr int32_t kCalculationManual = -4135;
constexpr int kAttempts = 5;
constexpr uint32_t kMacroRetryMs = 5000;
constexpr int32_t kMacroNotRun = 59;
constexpr std::chrono::milliseconds kQuitEndLimit{200};
constexpr std::chrono::seconds kShutDownTurnLimit{10};

// Lets the thread's events run (answers, timers) for a while, as the worker threads wait between attempts.
void PumpMessagesFor(int milliseconds) { vexa::automation::runEventsFor(std::chrono::milliseconds(milliseconds)); }

// The namespace's worker spreadsheets shut down one at a time, each in its turn of "VaWorker - Shutting Excel
// down", waited for in steps of 10 ms with the thread's messages running between them. A turn that cannot be
// had (the mutex unusable, or kept past the limit by a host that hangs) is gone without.
class ShutDownTurn {
 public:
  ShutDownTurn() {
    try {
      mutex_.emplace("VaWorker - Shutting Excel down");
      const auto deadline = std::chrono::steady_clock::now() + kShutDownTurnLimit;
      vexa::win::WaitResult result;
      while ((result = mutex_->wait(std::chrono::milliseconds(10))) == vexa::win::WaitResult::Timeout &&
             std::chrono::steady_clock::now() < deadline)
        PumpMessagesFor(1);
      owned_ = result == vexa::win::WaitResult::Acquired || result == vexa::win::WaitResult::Abandoned;
    } catch (const std::system_error&) {
      mutex_.reset();
    }
  }
  ~ShutDownTurn() {
    if (owned_) mutex_->release();
  }
  ShutDownTurn(const ShutDownTurn&) = delete;
  ShutDownTurn& operator=(const ShutDownTurn&) = delete;

 private:
  std::optional<vexa::win::NamedMutex> mutex_;
  bool owned_ = false;
};

ExcelObject ObjectOf(const Variant& value) { return value.toObject(); }

ExcelObject Workbooks(Dispatch& application) { return ObjectOf(vexa::automation::get(application, "Workbooks")); }

bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The spreadsheet gives its add-in list only while a workbook is open: a blank one is added for the time
// of the work, with alerts off. Each call is a round trip to a host that may still be starting (or is
// shutting down at the end of a run): objects and answers are kept rather than asked for again.
class AddinListScope {
 public:
  explicit AddinListScope(Dispatch& application) : application_(application) {
    alertsWereOn_ = vexa::automation::get(application, "DisplayAlerts").toBool();
    if (alertsWereOn_) vexa::automation::put(application, "DisplayAlerts", Variant(false));
    const ExcelObject workbooks = Workbooks(application);
    hasWorkbook_ = vexa::automation::get(*workbooks, "Count").toInt32() > 0;
    if (!hasWorkbook_) {
      vexa::automation::call(*workbooks, "Add");
      addedWorkbook_ = hasWorkbook_ = true;
    }
  }
  ~AddinListScope() {
    try {
      if (addedWorkbook_) CloseAllWorkbooks({ExcelObject(application_.shared_from_this()), 0});
      if (alertsWereOn_) vexa::automation::put(application_, "DisplayAlerts", Variant(true));
    } catch (const AutomationError&) {
    }
  }
  bool hasWorkbook() const { return hasWorkbook_; }

 private:
  Dispatch& application_;
  bool alertsWereOn_ = false;
  bool addedWorkbook_ = false;
  bool hasWorkbook_ = false;
};

// An add-in of the spreadsheet's list as read once, kept up to date with what is done to it.
struct AddinEntry {
  ExcelObject object;
  bool installed = false;
  std::string name;
};
using AddinList = std::vector<AddinEntry>;

// The spreadsheet's add-ins, while an AddinListScope holds a workbook open.
AddinList ReadAddins(Dispatch& application) {
  const ExcelObject addins = ObjectOf(vexa::automation::get(application, "AddIns"));
  AddinList all;
  const int32_t count = vexa::automation::get(*addins, "Count").toInt32();
  for (int32_t i = 1; i <= count; ++i) {
    const ExcelObject item = ObjectOf(vexa::automation::get(*addins, "Item", {i}));
    const bool installed = vexa::automation::get(*item, "Installed").toBool();
    all.push_back({item, installed, vexa::automation::get(*item, "Name").toString()});
  }
  return all;
}

std::vector<std::string> InstalledAddinNames(const AddinList& addins) {
  std::vector<std::string> list;
  for (const AddinEntry& addin : addins)
    if (addin.installed) list.push_back(addin.name);
  return list;
}

// Whether two lists name the same add-ins, in any order and case.
bool SameAddins(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const auto inOther = [](const std::vector<std::string>& names, const std::vector<std::string>& other) {
    return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
      return std::any_of(other.begin(), other.end(), [&](const std::string& o) { return SameText(name, o); });
    });
  };
  return inOther(a, b) && inOther(b, a);
}

AddinEntry* FindAddin(AddinList& addins, const std::string& name) {
  for (AddinEntry& addin : addins)
    if (SameText(addin.name, name)) return &addin;
  return nullptr;
}

bool InstallAddinsInScope(Dispatch& application, AddinList& addins, const std::vector<std::string>& list, int mode,
                          std::string& message, const JobSlaveNumbers* worker, pid_t workerProcess);
bool InstallOneAddin(Dispatch& application, AddinList& addins, const std::string& name, const std::string& path,
                     std::string& message, const JobSlaveNumbers* worker, pid_t workerProcess);

// The file of the suite's add-in in [Directories] System of KESTRA.INI, when it is there.
std::string SuiteAddinPath(const std::string& name) {
  const std::string directory = vexa::win::getProfileString("Directories", "System", "", "KESTRA.INI");
  if (directory.empty()) return {};
  const auto path = vexa::win::Library::find(directory, name);
  return path ? path->string() : std::string();
}

void WaitUntilProcessEnds(pid_t processId, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (processId > 0 && vexa::automation::processRuns(processId) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

void EndWorkerProcess(pid_t processId) {
  if (processId <= 0) return;
  // A worker ended by force (or by the request before it could take it) could not remove the objects that it
  // alone held (its add-in's and engine's for the job): they are removed here, now that it has gone.
  vexa::win::endProcess(static_cast<uint32_t>(processId), kWorkerEndGrace);
  vexa::win::reclaimObjectsOfEndedProcesses();
}

std::optional<WorkerExcel> StartWorkerExcel(const std::vector<std::string>& addinList,
                                            std::vector<std::string>& ownList, uint32_t jobId, uint32_t slaveNumber,
                                            std::string& message, std::atomic<pid_t>* processId) {
  WorkerExcel worker;
  try {
    // Known from the host's start: a host that hangs in its start can be ended before it serves.
    const auto created = vexa::automation::createSingleUseObject(kExcelProgId, [processId](pid_t started) {
      if (processId) *processId = started;
    });
    worker = {created.object, created.serverProcess};
  } catch (const AutomationError& error) {
    message = error.code() == vexa::automation::codes::ClassNotRegistered
                  ? "Cannot obtain CLSID for \"Excel.Application\""
                  : "Cannot start an instance of Excel for Automation";
    return std::nullopt;
  }
  bool ready = false;
  try {
    vexa::automation::put(*worker.application, "Visible", Variant(false));
    // The worker's own add-ins are listed and the run's installed with one workbook held open for both: each
    // call is a round trip to a host that is still starting.
    AddinListScope scope(*worker.application);
    if (!scope.hasWorkbook()) {
      message = "Could not create a workbook, so could not get add-ins list";
    } else {
      AddinList addins = ReadAddins(*worker.application);
      ownList = InstalledAddinNames(addins);
      const JobSlaveNumbers numbers{jobId, slaveNumber};
      ready = InstallAddinsInScope(*worker.application, addins, addinList, 1, message, &numbers, worker.processId);
      worker.installed = InstalledAddinNames(addins);
    }
  } catch (const AutomationError&) {
    ready = false;
  }
  if (!ready) {
    std::string ignored;
    ShutWorkerExcel(worker, ownList, ignored);
    return std::nullopt;
  }
  return worker;
}

bool ShutWorkerExcel(WorkerExcel& worker, const std::vector<std::string>& addinList, std::string& message) {
  const ShutDownTurn turn;
  bool quit = false;
  // A worker whose add-ins are those of the list already (its start installed the user's own) has nothing
  // to put back: each question would be a round trip more at the end of the run.
  if (!worker.installed || !SameAddins(*worker.installed, addinList)) {
    try {
      std::string ignored;
      InstallAddins(*worker.application, addinList, 0, ignored);
    } catch (const AutomationError&) {
    }
  }
  for (int attempt = 0; attempt < kAttempts && !quit; ++attempt) {
    if (CloseAllWorkbooks(worker)) {
      try {
        vexa::automation::call(*worker.application, "Quit");
        quit = true;
      } catch (const AutomationError&) {
      }
    }
    if (!quit) {
      // A worker ended by the time limit of CloseAllWorkbooks has nothing left to shut.
      if (worker.processId > 0 && ::kill(worker.processId, 0) != 0) break;
      PumpMessagesFor(500);
    }
  }
  if (!quit) message = "Could not shut Excel down";
  worker.application.reset();  // releasing a remote object cannot fail here: its owner cleans up after us
  // A worker that quit ends on its own: its end is waited for only as long as it takes, within the time it
  // was always given, so that no worker outlives the run; the next one's turn comes after that.
  if (quit) WaitUntilProcessEnds(worker.processId, kQuitEndLimit);
  return quit;
}

bool CloseAllWorkbooks(const WorkerExcel& worker, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool closed = true;
  ExcelObject workbooks;
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // A worker that does not answer, or keeps refusing to close, would hold the run for ever.
      EndWorkerProcess(worker.processId);
      return false;
    }
    vexa::automation::ScopedCallTimeout timeout(left);
    int32_t count = 0;
    try {
      if (!workbooks) workbooks = Workbooks(*worker.application);
      count = vexa::automation::get(*workbooks, "Count").toInt32();
    } catch (const AutomationError& error) {
      if (error.code() == vexa::automation::codes::CallRejected) continue;  // the time is up: end it above
      return false;
    }
    if (count <= 0) return closed;
    try {
      const ExcelObject book = ObjectOf(vexa::automation::get(*workbooks, "Item", {1}));
      vexa::automation::call(*book, "Close", {false});
    } catch (const AutomationError&) {
      closed = false;
    }
  }
}

bool OpenWorkbookByAutomation(Dispatch& application, const std::string& path) {
  bool addedBlank = false;
  if (path.find("\\SONDER.XLA") != std::string::npos) {
    // The what-if add-in workbook's start-up macros need a workbook to work on.
    try {
      vexa::automation::call(*Workbooks(application), "Add");
      addedBlank = true;
    } catch (const AutomationError&) {
    }
  }
  bool opened = false;
  for (int attempt = 0; attempt < kAttempts && !opened; ++attempt) {
    try {
      const ExcelObject book = ObjectOf(vexa::automation::call(*Workbooks(application), "Open", {path, 0, 1}));
      vexa::automation::put(application, "Calculation", Variant(kCalculationManual));
      vexa::automation::call(*book, "RunAutoMacros", {1});
      opened = true;
    } catch (const AutomationError&) {
      PumpMessagesFor(500);
    }
  }
  if (addedBlank) CloseAllWorkbooks({application.shared_from_this(), 0});
  return opened;
}

bool RunExcelMacro(Dispatch& application, const std::string& macro, std::span<const Variant> arguments,
                   std::string& message, int32_t* result) {
  int32_t value = kMacroNotRun;
  const std::size_t count = arguments.size();
  if (count > 3 && count != 14) {
    vexa::win::messageBox("RunExcelMacro has unsupported number of arguments.", "Error",
                          vexa::win::MB_OK | vexa::win::MB_SERVICE_NOTIFICATION);
    // Nothing ran: the caller must not take the default result for the macro's.
    if (result) *result = value;
    return false;
  }
  std::vector<vexa::automation::Argument> call(1 + count);
  call[0].value = Variant(macro);
  for (std::size_t i = 0; i < count; ++i) call[i + 1].value = arguments[i];
  bool ran = false;
  const uint32_t start = vexa::win::tickCount();
  while (!ran && vexa::win::tickCount() - start < kMacroRetryMs) {
    try {
      std::vector<vexa::automation::Argument> attempt = call;
      const Variant answer = application.invoke("Run", vexa::automation::CallKind::Method, attempt);
      try {
        value = answer.toInt32();
      } catch (const AutomationError&) {
        value = 0;  // a result that is no number
      }
      ran = true;
    } catch (const AutomationError&) {
      PumpMessagesFor(250);
    }
  }
  if (result) *result = value;
  if (!ran) {
    char text[512];
    std::snprintf(text, sizeof text, "Could not execute macro %s.", macro.c_str());
    message = text;
  }
  return ran;
}

bool GetAddinList(Dispatch& application, std::vector<std::string>& list, std::string& message) {
  try {
    AddinListScope scope(application);
    if (!scope.hasWorkbook()) {
      message = "Could not create a workbook, so could not get add-ins list";
      return false;
    }
    list = InstalledAddinNames(ReadAddins(application));
    return true;
  } catch (const AutomationError&) {
    return false;
  }
}

bool InstallAddins(Dispatch& application, const std::vector<std::string>& list, int mode, std::string& message,
                   const JobSlaveNumbers* worker, pid_t workerProcess) {
  try {
    AddinListScope scope(application);
    if (!scope.hasWorkbook()) {
      message = "Could not create a workbook, so could not install add-ins";
      return false;
    }
    AddinList addins = ReadAddins(application);
    return InstallAddinsInScope(application, addins, list, mode, message, worker, workerProcess);
  } catch (const AutomationError&) {
    return false;
  }
}

namespace {

bool InstallAddinsInScope(Dispatch& application, AddinList& addins, const std::vector<std::string>& list, int mode,
                          std::string& message, const JobSlaveNumbers* worker, pid_t workerProcess) {
  try {
    for (AddinEntry& addin : addins) {
      if (!addin.installed) continue;
      bool listed = false;
      for (const std::string& wanted : list) listed = listed || SameText(wanted, addin.name);
      if (mode == 1 || !listed) {
        vexa::automation::put(*addin.object, "Installed", Variant(false));
        addin.installed = false;
      }
    }
    for (const std::string& name : list) {
      if (SameText(name, "KESTRA.XLA")) continue;  // the add-in workbook loads through the add-in itself
      const std::string path = SameText(name, "KESTRA32.XLL") ? SuiteAddinPath("KESTRA32.XLL") : std::string();
      if (!InstallOneAddin(application, addins, name, path, message, worker, workerProcess)) return false;
    }
    return true;
  } catch (const AutomationError&) {
    return false;
  }
}

bool InstallOneAddin(Dispatch& application, AddinList& addins, const std::string& name, const std::string& path,
                     std::string& message, const JobSlaveNumbers* worker, pid_t workerProcess) {
  char text[1024];
  AddinEntry* addin = FindAddin(addins, name);
  std::error_code error;
  if (!addin && !path.empty() && std::filesystem::is_regular_file(path, error)) {
    try {
      vexa::automation::call(*ObjectOf(vexa::automation::get(application, "AddIns")), "Add", {path, false});
    } catch (const AutomationError&) {
      std::snprintf(text, sizeof text, "Could not load %s", path.c_str());
      message = text;
    }
    addins = ReadAddins(application);
    addin = FindAddin(addins, name);
  }
  if (!addin) {
    std::snprintf(text, sizeof text, "Could not find the add-in %s", name.c_str());
    message = text;
    return false;
  }
  if (addin->installed) return true;
  try {
    const std::string fullName = vexa::automation::get(*addin->object, "FullName").toString();
    if (!std::filesystem::exists(fullName, error)) {
      std::snprintf(text, sizeof text, "Could not find %s at %s", name.c_str(), fullName.c_str());
      message = text;
      return false;
    }
    try {
      // A worker's add-in reads its numbers as it begins to load, in this call. Published for its process
      // alone, nothing waits; else only that moment waits for the other workers' starts.
      LoadPublication publication(PublicationTarget::Addin);
      EnginePublication own(PublicationTarget::Addin);
      if (worker && (workerProcess > 0 ? own.Begin(*worker, workerProcess) : publication.Begin(*worker)) != 0)
        return false;
      vexa::automation::put(*addin->object, "Installed", Variant(true));
    } catch (const AutomationError&) {
      std::snprintf(text, sizeof text, "Could not install %s", name.c_str());
      message = text;
    }
    // Whether it loaded: the host may have refused it.
    addin->installed = vexa::automation::get(*addin->object, "Installed").toBool();
    return addin->installed;
  } catch (const AutomationError&) {
    return false;
  }
}

}  // namespace
}  // namespace kestra
