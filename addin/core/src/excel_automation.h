// Driving another spreadsheet through its Excel.Application object: the worker spreadsheets of a distributed
// run (started invisible, each a host process of its own that serves only its starter), their workbooks,
// macros and installed add-ins. Failures leave one of the texts of these operations in the caller's message.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <vexa/automation/dispatch.h>

#include "job_slave_publication.h"

namespace kestra {

using ExcelObject = std::shared_ptr<vexa::automation::Dispatch>;
// The class of the spreadsheet's application object.
inline constexpr char kExcelProgId[] = "Excel.Application";

// A worker spreadsheet: its Application and the process that serves it.
struct WorkerExcel {
  ExcelObject application;
  pid_t processId = 0;
  // The add-ins its start left installed; none when not known.
  std::optional<std::vector<std::string>> installed = std::nullopt;
};

// How long closing a worker's workbooks may take before the worker is ended by its process id.
inline constexpr std::chrono::milliseconds kCloseWorkbooksLimit{30000};
// A worker ended by its process id is asked first (a termination signal, which its host takes as a Quit): one only
// slow to start or to shut down ends through its own end, which removes its add-ins' shared objects and results
// file. One that has not ended within this time (stuck, or stopped) is ended by force.
inline constexpr std::chrono::milliseconds kWorkerEndGrace{5000};

// Ends a worker's process by its id as kWorkerEndGrace says; returns once it has ended. The named objects that no
// process holds any more (those of a worker ended by force) are removed.
void EndWorkerProcess(pid_t processId);

// Starts an invisible worker whose add-in runs as worker `slaveNumber` of job `jobId`, installs the add-ins
// of `addinList` in it and reads the ones it had into `ownList`. None on failure. `processId`, when given,
// holds the worker's process id from the moment it exists, so that another thread can end a worker that
// hangs in its start.
std::optional<WorkerExcel> StartWorkerExcel(const std::vector<std::string>& addinList,
                                            std::vector<std::string>& ownList, uint32_t jobId, uint32_t slaveNumber,
                                            std::string& message, std::atomic<pid_t>* processId = nullptr);
// Puts the worker's add-ins back to `addinList`, closes its workbooks and quits it; releases it in any case.
// True when it was made to quit.
bool ShutWorkerExcel(WorkerExcel& worker, const std::vector<std::string>& addinList, std::string& message);

// Closes every workbook without saving. True when no automation error occurred. A worker that has not closed
// them within `limit` is ended by its process id (false).
bool CloseAllWorkbooks(const WorkerExcel& worker, std::chrono::milliseconds limit = kCloseWorkbooksLimit);
// Opens a workbook read-only with calculation set to manual and runs its auto-open macros; up to 5 attempts.
bool OpenWorkbookByAutomation(vexa::automation::Dispatch& application, const std::string& path);
// Runs a macro with 0, 1, 2, 3 or 14 arguments, retrying for 5 seconds; its result, as a 32-bit integer, in
// `result` (59 when it never ran). Any other argument count is refused with a message box and false.
bool RunExcelMacro(vexa::automation::Dispatch& application, const std::string& macro,
                   std::span<const vexa::automation::Variant> arguments, std::string& message,
                   int32_t* result = nullptr);

// The names of the installed add-ins.
bool GetAddinList(vexa::automation::Dispatch& application, std::vector<std::string>& list, std::string& message);
// Mode 1: uninstalls every add-in, then installs those of the list. Mode 0: uninstalls those not in the list,
// then installs the list. With `worker` numbers, each add-in is loaded under their publication, for the add-in
// of a worker spreadsheet to read as it loads: published for its process alone when `workerProcess` is known.
bool InstallAddins(vexa::automation::Dispatch& application, const std::vector<std::string>& list, int mode,
                   std::string& message, const JobSlaveNumbers* worker = nullptr, pid_t workerProcess = 0);

}  // namespace kestra
