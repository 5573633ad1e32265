#include "fit_request.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/win/process.h>
#include <vexa/win/window_registry.h>

#include "host_link.h"
#include "results_program.h"

namespace vxkrslts {
namespace {

// The model program's main window in the window registry.
constexpr char kFrameWindowClass[] = "ThunderRT6MDIForm";
constexpr char kModelWindowTitle[] = "VEXA - Model";

// Whether the model program's main window shows (another process's, as the window registry lists it).
bool ModelWindowShown() {
  const auto self = static_cast<uint32_t>(vexa::win::processId());
  for (const vexa::win::WindowInfo& window : vexa::win::topLevelWindows())
    if (window.visible && window.processId != self && window.className == kFrameWindowClass &&
        window.title.starts_with(kModelWindowTitle))
      return true;
  return false;
}

// The model program offers its class once the add-in workbook has started it and attached it to the engine
// instance and the spreadsheet. When it does not run yet, the add-in workbook is asked to start it, as for
// Show Model Window, and the class is awaited.
std::shared_ptr<vexa::automation::Dispatch> ModelResultsServer(const ResultsProgram& program) {
  using vexa::automation::AutomationError;
  const auto create = [] {
    try {
      return vexa::automation::createObject(kModelResultsProgId);
    } catch (const AutomationError&) {
      return std::shared_ptr<vexa::automation::Dispatch>();
    }
  };
  if (auto server = create()) return server;
  if (!RunHostCommand(program.host, HostCommandMacro(HostCommand::ShowModelWindow), false, {})) return nullptr;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kModelProgramStartMs);
  while (std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Once its window shows: the program's start lists the model, which brings the model tab forward, and the
    // fit's tab is to come in front of it, not behind.
    if (ModelWindowShown())
      if (auto server = create()) return server;
    QThread::msleep(50);
  }
  return nullptr;
}

void RequestFit(const ResultsProgram& p, const FitChoice& choice, int16_t filterFlag) {
  const ResultLists& lists = p.lists;
  if (choice.variable < 1 || choice.variable > lists.OutputCount + lists.InputCount) return;
  if (choice.variable <= lists.OutputCount)
    RequestFitInModel(p, 1, choice.variable - 1, choice.simulation - 1, filterFlag,
                      lists.outputs[static_cast<std::size_t>(choice.variable)].Cell);
  else
    RequestFitInModel(p, 0, choice.variable - lists.OutputCount - 1, choice.simulation - 1, filterFlag,
                      lists.inputs[static_cast<std::size_t>(choice.variable - lists.OutputCount)].Cell);
}

}  // namespace

void FitSelectedVariables(ResultsProgram& program, const std::vector<int32_t>& selectedVariables,
                          const FitSelectionDialog& chooseResults) {
  const int16_t filterFlag = program.filtersActive ? 1 : 0;
  if (program.SimulationCount <= 1) {
    for (int32_t variable : selectedVariables) RequestFit(program, {variable, 1}, filterFlag);
    return;
  }
  if (selectedVariables.empty() || !chooseResults) return;
  const auto chosen = chooseResults(selectedVariables.front());
  if (!chosen) return;
  for (const FitChoice& choice : *chosen) RequestFit(program, choice, filterFlag);
}

void RequestFitInModel(const ResultsProgram& program, int16_t kind, int32_t index, int32_t simulation,
                       int16_t filterFlag, const std::string& name) {
  using vexa::automation::Variant;
  try {
    // Each request has an object of its own, so that one failing request does not stop the next.
    const auto model = ModelResultsServer(program);
    if (!model) return;
    const std::string tabName = "Fit: Sim#" + std::to_string(simulation + 1) + " " + name;
    // The model program takes the foreground by itself: there is nothing to allow first here.
    vexa::automation::call(*model, "FitSimResult",
                           {Variant(kind), Variant(simulation), Variant(index), Variant(int32_t(0)),
                            Variant(program.settings.Iterations - 1), Variant(filterFlag), Variant(tabName)});
  } catch (const vexa::automation::AutomationError&) {
    // The model program's answer and failures are its own business.
  }
}

}  // namespace vxkrslts
