/*
 * Connects this program with the separate results program in both directions. ResultsApp holds the
 * automation link to that program: Boot or Attach sets it, Detach drops it, and the calls in
 * between run under a time-out and turn exceptions into codes. The other way, ResultsServer offers
 * FitSimResult, which makes a new fit tab, fills it with simulated values from the engine and fits
 * them. ServeResultsServer and StopServingResultsServer switch that offer on and off for the
 * process.
 */
#include "results_link.h"

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <vector>

#include <vexa/automation/errors.h>
#include <vexa/automation/member_table.h>
#include <vexa/automation/objects.h>
#include <vexa/automation/server.h>
#include <vexa/win/process.h>

#include "application.h"
#include "engine_link.h"
#include "excel_application.h"
#include "input_data.h"
#include "model_program.h"
#include "project.h"

namespace vxkmodel {
namespace {

using vexa::automation::AutomationError;
using vexa::automation::Variant;

constexpr char kResultsProgramProgId[] = "VexaResults.Server";
// Also the answer when the link exists but a call over it fails, so it does not prove that the
// program is gone.
constexpr ErrorCode kResultsNotRunning = -4113;
constexpr ErrorCode kResultsNotStarted = -4114;
constexpr ErrorCode kResultsNotCleared = -4115;

// A busy or stuck results program raises an error after the time-out rather than holding this program.
vexa::automation::ScopedCallTimeout ResultsCallTimeout() {
  // The time-out belongs to the returned object, so callers must keep it in a local variable for
  // as long as their calls run.
  return vexa::automation::ScopedCallTimeout(std::chrono::milliseconds(kResultsCallTimeoutMs));
}

// The results program's 16-bit answer; an automation error counts as `failure`.
ErrorCode CallResults(vexa::automation::Dispatch& server, const char* member,
                      std::initializer_list<vexa::automation::CallArgument> args, ErrorCode failure) {
  const auto timeout = ResultsCallTimeout();
  try {
    // The conversion is inside the try as well, so an answer that cannot be converted and throws
    // counts as a failure too.
    return vexa::automation::call(server, member, args).toInt16();
  } catch (const std::exception&) {
    return failure;
  }
}

}  // namespace

ErrorCode ResultsApp::Attach(std::shared_ptr<vexa::automation::Dispatch> server) {
  // Replaces whatever link was held before, without asking the old server to shut down.
  server_ = std::move(server);
  return 0;
}

// The link is dropped whatever ShutDown answers, so a stuck program cannot keep it alive. A second
// call finds no link and does nothing.
ErrorCode ResultsApp::Detach(bool callShutDown) {
  if (!server_) return 0;
  if (callShutDown) (void)CallResults(*server_, "ShutDown", {}, 0);
  server_.reset();
  return 0;
}

ErrorCode ResultsApp::CheckDirt(bool& isDirty) {
  if (!server_) return kResultsNotRunning;
  const auto timeout = ResultsCallTimeout();
  try {
    // isDirty is assigned only when the read succeeds; after an error code it still holds the
    // caller's value.
    isDirty = vexa::automation::get(*server_, "isDirty").toBool();
  } catch (const std::exception&) {
    return kResultsNotRunning;
  }
  return 0;
}

// Works on a local pointer and stores it in server_ only after SetExcelInfo answered 0. A failed
// start therefore leaves no link behind, and a later Boot can try again. With a link already held
// it returns at once and starts nothing.
ErrorCode ResultsApp::Boot(const ExcelApplication& excel) {
  if (server_) return 0;
  const auto timeout = ResultsCallTimeout();
  std::shared_ptr<vexa::automation::Dispatch> server;
  try {
    server = vexa::automation::createObject(kResultsProgramProgId);
    const Variant answer = vexa::automation::call(
        *server, "SetExcelInfo",
        {excel.ProcessID(), static_cast<int32_t>(excel.hWnd()), Variant(excel.OLEReference()), excel.XLAName()});
    if (answer.toInt16() != 0) return kResultsNotStarted;
  } catch (const std::exception&) {
    return kResultsNotStarted;
  }
  // Has its own try so that a failure here does not undo a start that already succeeded.
  try {
    vexa::automation::call(*server, "SetModelAppProcessID", {static_cast<int32_t>(vexa::win::processId())});
  } catch (const std::exception&) {
    // Only the foreground permission depends on it.
  }
  server_ = std::move(server);
  return 0;
}

ErrorCode ResultsApp::ClearResults() {
  if (!server_) return kResultsNotRunning;
  // Any nonzero answer becomes the one code for a failed clear, whereas SaveFile and LoadFile pass
  // the program's own code through.
  return CallResults(*server_, "ClearResults", {}, kResultsNotCleared) == 0 ? 0 : kResultsNotCleared;
}

ErrorCode ResultsApp::SaveFile(const std::filesystem::path& fileName) {
  if (!server_) return kResultsNotRunning;
  return CallResults(*server_, "Save", {fileName.string()}, kResultsNotRunning);
}

ErrorCode ResultsApp::LoadFile(const std::filesystem::path& fileName) {
  if (!server_) return kResultsNotRunning;
  return CallResults(*server_, "Load", {fileName.string()}, kResultsNotRunning);
}

ResultsApp& TheResultsApp() {
  // One link for the whole process, created on first use.
  static ResultsApp link;
  return link;
}

ErrorCode LoadSimulationResultData(InputData& data, int16_t InputOrOutput, int32_t iSim, int32_t iCell,
                                   int32_t iFirstIter, int32_t iLastIter, int16_t filterValues) {
  // Both ends are included, so iterations 1 to 1000 make 1000 values. The 64-bit sum matters for
  // extreme ranges: 0 to 2147483647 gives 2147483648, which would overflow 32 bits.
  const int64_t count = int64_t(iLastIter) - iFirstIter + 1;
  if (count < 1 || count > kMaxDataRows) return errors::InvalidNumberOfDataPoints;
  const EngineEntries& engine = Engine();
  if (!engine.GetDoubleInputOrOutputData) return errors::EngineError;
  std::vector<double> values(static_cast<std::size_t>(count));
  const int16_t status = engine.GetDoubleInputOrOutputData(EngineInstance(), InputOrOutput, iSim, iCell, iFirstIter,
                                                           iLastIter, values.data(), filterValues);
  if ((status & 0xFFFF) != 0) return errors::EngineError;
  // Filtered values (minus infinity) and values that were errors or never stored (not a number) are no samples.
  std::erase_if(values, [](double v) { return std::isnan(v) || (std::isinf(v) && v < 0); });
  // Set before SetData so that the values are taken as continuous and unfiltered. After the
  // removal above there may be fewer values than count, or none, and SetData's code then decides.
  data.settings.discrete = false;
  data.settings.filterMode = kNoFilter;
  data.settings.AutoRefit = false;
  return data.SetData(kSamples, values, false, true);
}

ErrorCode FitSimResult(ModelProgram& program, int16_t InputOrOutput, int32_t iSim, int32_t iCell,
                       int32_t iFirstIter, int32_t iLastIter, int16_t filterValues, const std::string& tabName) {
  // Checked before anything is created, so an oversized request leaves no new project or tab
  // behind.
  if (int64_t(iLastIter) - iFirstIter + 1 > kMaxDataRows) return errors::InvalidNumberOfDataPoints;
  if (!program.application) return -4005;
  Application& application = *program.application;
  if (!application.project()) (void)application.NewProject(false);
  Project* project = application.project();
  if (!project) return -4300;
  PTab* tab = nullptr;
  if (const ErrorCode code = project->Tabs().AddTab(kFitTab, &tab, false, 0, true)) return code;
  tab->SetName(tabName);
  (void)application.ShowWindow();
  // Handles pending events so that the window can appear before the data are loaded; the same is
  // done again before the fit.
  QCoreApplication::processEvents();
  InputData* data = tab->inputData();
  if (!data) return errors::InvalidTabType;
  const ErrorCode status =
      LoadSimulationResultData(*data, InputOrOutput, iSim, iCell, iFirstIter, iLastIter, filterValues);
  if (status == 0) {
    QCoreApplication::processEvents();
    (void)tab->RunFit(0);
  }
  // Reports only the loading of the data; the code of the fit run is dropped.
  return status;
}

Variant ResultsServer::invoke(std::string_view member, vexa::automation::CallKind kind,
                              std::span<vexa::automation::Argument> args) {
  using S = ResultsServer;
  static const auto table =
      vexa::automation::MemberTable<S>().method("FitSimResult", [](S& s, vexa::automation::Arguments& a) {
        // The 7 arguments are read as positions 0 to 6, and the answer is FitSimResult's code.
        a.expectCount(7);
        return Variant(FitSimResult(s.program_, a.int16(0), a.int32(1), a.int32(2), a.int32(3), a.int32(4),
                                    a.int16(5), a.text(6)));
      });
  return table.invoke(*this, member, kind, args);
}

namespace {
// Serving the class a second time from this process would give it up.
bool resultsServerServed = false;
}  // namespace

// Safe to call repeatedly: once the class is served it only answers true, and after a failed
// attempt it tries again. The factory keeps a reference to program, so program must outlive the
// serving.
bool ServeResultsServer(ModelProgram& program) {
  if (!resultsServerServed)
    resultsServerServed = vexa::automation::serveClass(
        kResultsServerProgId, [&program] { return std::make_shared<ResultsServer>(program); });
  return resultsServerServed;
}

void StopServingResultsServer() {
  // Does nothing unless the class is being served. Clearing the flag afterwards lets
  // ServeResultsServer register it again.
  if (!resultsServerServed) return;
  vexa::automation::stopServingClass(kResultsServerProgId);
  resultsServerServed = false;
}

}  // namespace vxkmodel
