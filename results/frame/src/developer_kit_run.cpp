#include "developer_kit_run.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "main_window.h"
#include "model_definition.h"
#include "result_views.h"
#include "result_windows.h"
#include "results_program.h"
#include "run_display.h"
#include "run_windows.h"
#include "server.h"
#include "show_results.h"
#include "variable_tree.h"
#include "vxk/developer_kit.h"

namespace vxkrslts {
namespace {

// The start word's values (the kit program's side is in the engine).
constexpr int16_t kRead = -1;
constexpr int16_t kWordIdle = 0;
constexpr int16_t kWordKitAsks = 2;
constexpr int16_t kWordReady = 3;
constexpr int16_t kWordCancelled = 9;
constexpr int16_t kWordPreparing = 10;
constexpr int16_t kSet = 1;
constexpr auto kMonitorPause = std::chrono::milliseconds(100);
// How long the kit program may take to start its run once it was told that the results program is ready.
constexpr auto kStartLimit = std::chrono::seconds(30);

// The kit's exports, bound from the engine library the program loaded.
struct KitEntries {
  decltype(VDK_SimShouldStart)* startWord = nullptr;
  decltype(VDK_GetNumOutputs)* outputCount = nullptr;
  decltype(VDK_GetOutputDef)* outputDef = nullptr;
  decltype(VDK_GetNumFunctions)* functionCount = nullptr;
  decltype(VDK_GetFunctionDef)* functionDef = nullptr;
  decltype(VDK_Settings)* settings = nullptr;
};

std::optional<KitEntries> Kit(const ResultsProgram& program) {
  const vexa::win::Library* library = program.engine.library();
  if (!library) return std::nullopt;
  try {
    return KitEntries{library->bind<decltype(VDK_SimShouldStart)>("VDK_SimShouldStart"),
                      library->bind<decltype(VDK_GetNumOutputs)>("VDK_GetNumOutputs"),
                      library->bind<decltype(VDK_GetOutputDef)>("VDK_GetOutputDef"),
                      library->bind<decltype(VDK_GetNumFunctions)>("VDK_GetNumFunctions"),
                      library->bind<decltype(VDK_GetFunctionDef)>("VDK_GetFunctionDef"),
                      library->bind<decltype(VDK_Settings)>("VDK_Settings")};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A kit text in two calls: its length, then the text into a buffer one longer.
std::string OutputText(const KitEntries& kit, int16_t number, bool rangeName) {
  int16_t cells = 0, nameLength = 0, rangeLength = 0;
  if (kit.outputDef(number, &cells, &nameLength, nullptr, &rangeLength, nullptr) != 0) return {};
  std::string name(static_cast<std::size_t>(std::max<int16_t>(nameLength, 0)) + 1, '\0');
  std::string range(static_cast<std::size_t>(std::max<int16_t>(rangeLength, 0)) + 1, '\0');
  kit.outputDef(number, &cells, &nameLength, name.data(), &rangeLength, range.data());
  std::string& text = rangeName ? range : name;
  text.resize(text.size() - 1);
  return text;
}

// The kit program's model as the model reader takes it: every cell of an output is an output of its own (those
// of an output of several cells form a range of the output's name); every labelled function an input whose
// samples the kit keeps. Positions carry the kind (sheet 0 outputs, 1 inputs) and the order number.
class KitModelSource : public ModelSource {
 public:
  explicit KitModelSource(const KitEntries& kit) : kit_(kit) {
    for (int16_t n = 1; n <= kit.outputCount(); ++n) {
      int16_t cells = 0;
      if (kit.outputDef(n, &cells, nullptr, nullptr, nullptr, nullptr) != 0) continue;
      const std::string name = OutputText(kit, n, false);
      for (int16_t c = 1; c <= cells; ++c)
        outputs_.push_back(cells > 1 ? OutputInfo{{0, 0, 0}, true, name + "(" + std::to_string(c) + ")", name}
                                     : OutputInfo{{0, 0, 0}, false, name, ""});
    }
  }
  Counts counts() override { return {kit_.functionCount(), static_cast<int32_t>(outputs_.size())}; }
  std::optional<OutputInfo> outputInfo(int32_t orderNumber) override {
    if (orderNumber < 1 || orderNumber > static_cast<int32_t>(outputs_.size())) return std::nullopt;
    OutputInfo info = outputs_[static_cast<std::size_t>(orderNumber - 1)];
    info.position = {0, 0, orderNumber};
    return info;
  }
  std::optional<InputInfo> inputInfo(int32_t orderNumber) override {
    std::string name, text;
    if (!function(orderNumber, name, text)) return std::nullopt;
    return InputInfo{{0, 1, orderNumber}, 0, static_cast<int32_t>(text.size()), name, 1};
  }
  std::optional<CellPosition> cellPosition(const Position& at) override {
    std::string name, text;
    if (at.sheet == 1 && !function(at.cell, name, text)) return std::nullopt;
    return CellPosition{"", at.sheet == 1 ? text : "", "", ""};
  }
  int32_t saveInputSamplesMode() override { return 2; }

 private:
  bool function(int32_t number, std::string& name, std::string& text) {
    int16_t nameLength = 0, textLength = 0;
    const auto n = static_cast<int16_t>(number);
    if (kit_.functionDef(n, &nameLength, nullptr, &textLength, nullptr) != 0) return false;
    name.assign(static_cast<std::size_t>(std::max<int16_t>(nameLength, 0)) + 1, '\0');
    text.assign(static_cast<std::size_t>(std::max<int16_t>(textLength, 0)) + 1, '\0');
    kit_.functionDef(n, &nameLength, name.data(), &textLength, text.data());
    name.pop_back();
    text.pop_back();
    return true;
  }

  const KitEntries& kit_;
  std::vector<OutputInfo> outputs_;
};

int32_t KitOutputCells(const KitEntries& kit) {
  int32_t cells = 0;
  for (int16_t n = 1; n <= kit.outputCount(); ++n) {
    int16_t count = 0;
    if (kit.outputDef(n, &count, nullptr, nullptr, nullptr, nullptr) == 0) cells += count;
  }
  return cells;
}

void LetEventsRunFor(std::chrono::milliseconds pause) {
  QCoreApplication::processEvents();
  QThread::msleep(static_cast<unsigned long>(pause.count()));
  QCoreApplication::processEvents();
}

bool EngineBusy(const ResultsProgram& program) {
  return RESULTS_ENGINE(program.engine, VXK4_BusyFlag, int16_t(0), program.EngineHandle, int16_t(-1)) != 0;
}

// The convergence window's caption in developer's-kit mode: where the run is.
void ShowRunInConvergenceCaption(ResultsProgram& program) {
  ConvergenceWindow* view = Views(program).convergenceWindow;
  ResultWindow* frame = view ? ChildFrame(*view) : nullptr;
  if (!frame) return;
  int32_t simulation = 0, iterations = 0;
  RESULTS_ENGINE(program.engine, VXK4_GetSimStats, int16_t(1), program.EngineHandle, &simulation, &iterations);
  const QString caption = QString::fromStdString("VEXA Convergence: Simulation #" + std::to_string(simulation + 1) +
                                                 "- Iteration " + std::to_string(iterations));
  // The frame takes its content's caption whenever that changes: both carry it.
  view->setWindowTitle(caption);
  frame->setWindowTitle(caption);
}

}  // namespace

void EnterDeveloperKitMode(ResultsProgram& program) {
  Views(program).developerKit = true;
  // No spreadsheet gives its window: the kit poll runs from now on.
  program.HostInfoPending = 0;
}

bool DeveloperKitPoll(ResultsProgram& program) {
  ResultViews& views = Views(program);
  if (!views.developerKit) return false;
  if (views.kitRunBusy || program.ShutdownRequested != 0) return true;
  const std::optional<KitEntries> kit = Kit(program);
  if (!kit || kit->startWord(kRead) != kWordKitAsks) return true;
  kit->startWord(kWordPreparing);
  views.kitRunBusy = true;
  RunDeveloperKitSimulation(program);
  views.kitRunBusy = false;
  kit->startWord(kWordIdle);
  return true;
}

void ReadDeveloperKitModel(ResultsProgram& program) {
  const std::optional<KitEntries> kit = Kit(program);
  if (!kit) return;
  KitModelSource source(*kit);
  program.modelChanged = ReadModelDefinition(source, program.lists, program.settings, program.SimulationCount);
  BuildVariableTree(program);
  EnsureTreeExpanded(program);
}

void RunDeveloperKitSimulation(ResultsProgram& program) {
  const std::optional<KitEntries> kit = Kit(program);
  if (!kit) return;
  ResultsProgram& p = program;
  RunSettings& s = p.settings;
  int16_t sampling = 0, seed = 0, simulations = 1, collect = 0;
  int32_t iterations = 0;
  kit->settings(0, &sampling, &seed, &simulations, &iterations, &collect);
  s.Simulations = std::max<int32_t>(1, simulations);
  s.Iterations = std::abs(iterations);
  ReadDeveloperKitModel(p);
  if (p.modelChanged) ClearResultWindows(p);
  PrepareResultWindowsForRun(p);
  ClearWindowUpdateFlags(p);
  MainWindow& window = p.window();
  window.show();
  p.resultsAvailable = 1;
  p.runInProgress = -1;
  StartRunClock(p);
  p.summaryShown = 1;
  SetStatusBar(p, "Simulating...   ", false, true);

  // Ready: the kit program starts its run (the word goes to idle) or gives up.
  kit->startWord(kWordReady);
  const auto limit = std::chrono::steady_clock::now() + kStartLimit;
  while (kit->startWord(kRead) == kWordReady && std::chrono::steady_clock::now() < limit)
    LetEventsRunFor(std::chrono::milliseconds(10));
  if (kit->startWord(kRead) != kWordIdle) {
    p.runInProgress = 0;
    SetStatusBar(p, "", true, false);
    return;
  }

  const bool monitor = s.monitorConvergence != 0 && s.convergenceInterval > 0 && p.lists.OutputCount > 0 &&
                       s.convergenceInterval < s.Iterations;
  if (monitor) {
    RESULTS_ENGINE(p.engine, VXK_ConvergenceTestFreq, int32_t(0), kSet, static_cast<int32_t>(s.convergenceInterval));
    StartConvergenceMonitor(p);
  }
  int32_t outputs = KitOutputCells(*kit), functions = kit->functionCount();
  while (EngineBusy(p)) {
    // The kit defines its labelled functions as the run calls them: the records follow.
    if (KitOutputCells(*kit) != outputs || kit->functionCount() != functions) {
      outputs = KitOutputCells(*kit);
      functions = kit->functionCount();
      ReadDeveloperKitModel(p);
    }
    if (monitor) {
      MonitorConvergence(p);
      ShowRunInConvergenceCaption(p);
    } else if (RESULTS_ENGINE(p.engine, VXK_ConvergenceTestState, int16_t(0), int16_t(0), int16_t(0)) == 1) {
      // Nobody tests: the run must not wait for it.
      RESULTS_ENGINE(p.engine, VXK_ConvergenceTestState, int16_t(0), kSet, int16_t(2));
    }
    LetEventsRunFor(kMonitorPause);
  }
  RESULTS_ENGINE(p.engine, VXK_ConvergenceTestState, int16_t(0), kSet, int16_t(2));
  ReadDeveloperKitModel(p);

  // The run's end as a spreadsheet's run ends: the counters taken over and the results shown.
  Server server(p);
  server.simIsEnding();
  p.NewResultsPending = -1;
  p.ShowResultsWindowRequested = -1;
  server.showWindow();
  // The convergence window, active after the run, does not keep the results out of sight.
  if (!ReportFrame(p, kSummaryWindow)->shown()) ShowResults(p);
}

}  // namespace vxkrslts
