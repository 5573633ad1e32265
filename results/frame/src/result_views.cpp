#include "result_views.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <vexa/ui/dialogs.h>
#include <vexa/ui/tree_view.h>
#include <vexa/win/message_box.h>
#include <vxkrslts/graphs/graph_export.h>

#include "analysis_windows.h"
#include "error_reporter.h"
#include "main_window.h"
#include "result_windows.h"
#include "results_file.h"
#include "results_program.h"
#include "run_display.h"
#include "statistics_windows.h"
#include "variable_tree.h"
#include "vxkrslts/stats/filter_dialog.h"
#include "window_activation.h"

namespace vxkrslts {
namespace {

constexpr int16_t kSet = 1;
constexpr int16_t kTestDone = 2;
constexpr int32_t kValuesPerOutput = 7;

// The second question before a changed name replaces another file.
bool ConfirmReplace(const ResultsProgram& program, const std::filesystem::path& file) {
  return vexa::win::messageBox(file.string() + " already exists.\nDo you want to replace it?", program.ProgramTitle,
                               vexa::win::MB_YESNO | vexa::win::MB_ICONWARNING) == vexa::win::IDYES;
}

// The folder the dialogs open in: the user's own.
std::string DialogFolder(const ResultsProgram& program) {
  std::string folder = program.PersonalDirectory;
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder.empty() ? std::filesystem::current_path().string() : folder;
}

// The graph is exported under the chosen name, ".BMP" in place of an extension it cannot write.
bool ExportActiveGraph(ResultsProgram& program, QWidget* owner, const GraphExport& activeGraph) {
  vexa::ui::FileDialogRequest request;
  request.save = true;
  request.title = "Save " + program.ProgramTitle + " Graph";
  // The formats a graph is really written in.
  request.filter =
      "Bitmap Files (*.bmp)|*.bmp|PNG Pictures (*.png)|*.png|SVG Pictures (*.svg)|*.svg|PDF Files (*.pdf)|*.pdf|"
      "Graph Data Points (*.txt)|*.txt|All Files (*.*)|*.*|";
  request.directory = DialogFolder(program);
  request.fileName = "*.BMP";
  const auto chosen = vexa::ui::showFileDialog(owner, request);
  if (!chosen) return false;
  std::filesystem::path file = *chosen;
  if (!graphs::isGraphExportExtension(file.extension().string())) file = WithFileExtension(file, ".BMP");
  if (file != std::filesystem::path(*chosen) && std::filesystem::exists(file) && !ConfirmReplace(program, file))
    return false;
  return RunReportingErrors(program, kSaveResultsPlace, [&] {
    if (!activeGraph(file)) throw std::runtime_error("can't write the graph file " + file.string());
  });
}

// The name proposed for the results: the workbook of the results with ".SIM".
std::string ProposedResultsName(const ResultsProgram& program) {
  for (std::size_t i = 1; i < program.lists.outputs.size(); ++i)
    if (!program.lists.outputs[i].WorkbookName.empty())
      return WithFileExtension(program.lists.outputs[i].WorkbookName, ".SIM").string();
  return "*.SIM";
}

}  // namespace

bool LinkedEngine::statistics(int32_t kind, int32_t simulation, int32_t index, SampleStatistics& statistics,
                              double& mode, const std::array<double, kPercentileCount>& probabilities,
                              std::array<double, kPercentileCount>& values) {
  return RESULTS_ENGINE(program_.engine, VXK4_CalcAllInputOrOutputStatistics, int16_t(-1), program_.EngineHandle, kind,
                        simulation, index, &statistics, &mode, int32_t(0), nullptr, nullptr, int32_t(kPercentileCount),
                        probabilities.data(), values.data()) == 0;
}

bool LinkedEngine::statisticsAndPair(int32_t kind, int32_t simulation, int32_t index, SampleStatistics& statistics,
                                     double& mode, const std::array<double, kPercentileCount>& probabilities,
                                     std::array<double, kPercentileCount>& values, const std::array<double, 2>& pair,
                                     std::array<double, 2>& pairValues, bool moments) {
  // The pair's values are the engine's values at two more probabilities of the same ordered sample. A probability
  // outside 0 to 1 fails the whole call, and a call that fails is asked again one part at a time: each part then
  // answers, or fails, as it does alone.
  const auto within = [](double p) { return p >= 0 && p <= 1; };
  std::array<double, kPercentileCount + 2> asked{}, got{};
  std::copy(probabilities.begin(), probabilities.end(), asked.begin());
  asked[kPercentileCount] = pair[0];
  asked[kPercentileCount + 1] = pair[1];
  const auto all = [&] {
    // Without moments the engine answers from what it keeps of the sample, with no pass over all its values.
    return moments ? RESULTS_ENGINE(program_.engine, VXK4_CalcAllInputOrOutputStatistics, int16_t(-1),
                                    program_.EngineHandle, kind, simulation, index, &statistics, &mode, int32_t(0),
                                    nullptr, nullptr, static_cast<int32_t>(asked.size()), asked.data(), got.data())
                   : RESULTS_ENGINE(program_.engine, VXK4_CalcAllInputOrOutputStatisticsNoMoments, int16_t(-1),
                                    program_.EngineHandle, kind, simulation, index, &statistics, &mode, int32_t(0),
                                    nullptr, nullptr, static_cast<int32_t>(asked.size()), asked.data(), got.data());
  };
  if (!within(pair[0]) || !within(pair[1]) || all() != 0)
    return StatisticsEngine::statisticsAndPair(kind, simulation, index, statistics, mode, probabilities, values, pair,
                                               pairValues, true);
  std::copy_n(got.begin(), kPercentileCount, values.begin());
  pairValues = {got[kPercentileCount], got[kPercentileCount + 1]};
  return true;
}

bool LinkedEngine::valueAt(int32_t kind, int32_t simulation, int32_t index, double probability, double& value) {
  return RESULTS_ENGINE(program_.engine, VXK4_CalcInputOrOutputTarget, int16_t(-1), program_.EngineHandle, kind,
                        simulation, index, int32_t(1), probability, &value) == 0;
}

bool LinkedEngine::probabilityAt(int32_t kind, int32_t simulation, int32_t index, double value, double& probability) {
  return RESULTS_ENGINE(program_.engine, VXK4_CalcInputOrOutputTarget, int16_t(-1), program_.EngineHandle, kind,
                        simulation, index, int32_t(0), value, &probability) == 0;
}

std::string LinkedEngine::dataText(int32_t kind, int32_t simulation, int32_t index, int32_t iterations) {
  constexpr int32_t kCharactersPerValue = 20;
  if (iterations <= 0) return {};
  std::string text(static_cast<std::size_t>(iterations) * kCharactersPerValue, '\0');
  int32_t length = 0;
  const int16_t status = RESULTS_ENGINE(program_.engine, VXK4_GetStringInputOrOutputData, int16_t(-1),
                                        program_.EngineHandle, kind, simulation, index, int32_t(0), iterations - 1,
                                        text.data(), static_cast<int32_t>(text.size()), &length);
  // A column the engine could not finish keeps the values written before it stopped.
  text.resize(status == 0 ? static_cast<std::size_t>(std::clamp(length, 0, static_cast<int32_t>(text.size())))
                          : std::strlen(text.c_str()));
  return text;
}

std::vector<double> LinkedEngine::dataValues(int32_t kind, int32_t simulation, int32_t index, int32_t iterations) {
  if (iterations <= 0) return {};
  std::vector<double> values(static_cast<std::size_t>(iterations));
  const int16_t status =
      RESULTS_ENGINE(program_.engine, VXK4_GetDoubleInputOrOutputData, int16_t(-1), program_.EngineHandle, kind,
                     simulation, index, int32_t(0), iterations - 1, values.data(), int16_t(1));
  if (status != 0) values.clear();
  return values;
}

void LinkedEngine::setFilter(int32_t simulation, int32_t variable, int16_t kind, float minimum, float maximum,
                             int16_t action) {
  // The engine's flags are the kind's bits: 1 keeps the values outside the range, 2 filters whole iterations.
  RESULTS_ENGINE(program_.engine, VXK4_SetFilter, int16_t(0), program_.EngineHandle, simulation, variable,
                 static_cast<int32_t>(kind), static_cast<double>(minimum), static_cast<double>(maximum), action);
}

void LinkedEngine::enableFilters(int16_t mode) {
  RESULTS_ENGINE(program_.engine, VXK4_EnableFilters, 0, program_.EngineHandle, mode);
}

bool LinkedEngine::busy() {
  return RESULTS_ENGINE(program_.engine, VXK4_BusyFlag, int16_t(0), program_.EngineHandle, int16_t(-1)) != 0;
}

void LinkedEngine::simStats(int32_t& simulation, int32_t& iterations) {
  RESULTS_ENGINE(program_.engine, VXK4_GetSimStats, int16_t(1), program_.EngineHandle, &simulation, &iterations);
}

int16_t LinkedEngine::testState() {
  return RESULTS_ENGINE(program_.engine, VXK_ConvergenceTestState, int16_t(0), int16_t(0), int16_t(0));
}

void LinkedEngine::setTestState(int16_t state) {
  RESULTS_ENGINE(program_.engine, VXK_ConvergenceTestState, int16_t(0), kSet, state);
}

std::vector<float> LinkedEngine::testConvergence(int32_t outputs) {
  // "No value" until the engine writes an output's seven values.
  std::vector<float> values(static_cast<std::size_t>(outputs) * kValuesPerOutput, OutputConvergence::kNoValue);
  RESULTS_ENGINE(program_.engine, VXK4_TestConvergence, 0, program_.EngineHandle, values.data());
  return values;
}

void LinkedEngine::testDone() {
  RESULTS_ENGINE(program_.engine, VXK4_ConvgTestDone, int16_t(0), program_.EngineHandle, kSet, int16_t(1));
}

void LinkedEngine::stopSimulation() {
  RESULTS_ENGINE(program_.engine, VXK4_StopSimulation, int16_t(0), program_.EngineHandle, kSet, int16_t(1));
}

ResultViews::ResultViews(ResultsProgram& program)
    : texts(program.DecimalSeparator.empty() ? "." : program.DecimalSeparator),
      engine(program),
      convergence(engine, texts),
      filterRecompute{{kDataWindow, FillDataWindow},
                      {kSensitivityWindow, RefillSensitivityWindow},
                      {kScenariosWindow, FillScenarioWindow}} {}

ResultViews& Views(ResultsProgram& program) {
  if (!program.views) program.views = std::make_shared<ResultViews>(program);
  return *program.views;
}

void RecalcOpenResults(ResultsProgram& program, bool duringRun, bool recalcAll) {
  ResultViews& views = Views(program);
  const bool shown = program.mainWindow != nullptr && !duringRun;
  StatisticsPassSettings settings;
  settings.simulationCount = std::max(1, program.SimulationCount);
  settings.iterationCount = program.IterationCount;
  settings.listBySimulation = program.stored.listBySimulation == 1;
  settings.inputsKept = program.settings.CollectInputSamples != 0;
  settings.recalcAll = recalcAll;
  settings.filtersOn = views.filters.filtersOn == -1;
  settings.defaultLowPercent = program.defaults.DelimiterLeftPercent;
  settings.defaultHighPercent = program.defaults.DelimiterRightPercent;
  const bool full = recalcAll && !duringRun;
  const StatisticsPassKey key{settings.simulationCount,   settings.iterationCount, settings.listBySimulation,
                              settings.inputsKept,        settings.filtersOn,      settings.defaultLowPercent,
                              settings.defaultHighPercent};
  if (full && views.reuseFullPass && views.lastFullPass == key) return;
  views.lastFullPass.reset();
  if (shown) SetStatusBar(program, "Calculating Statistics...", false, false);
  if (shown) settings.progress = [&](double fraction) { ShowProgress(program, true, fraction); };
  // During a run a detailed column is made where a window shows it: in the detailed window, or in a graph's pane
  // (a graph's variables are marked as needed); the others are made when read. The summary list shows no spread:
  // the variables without a column get none computed.
  const ResultWindow* detailed = program.windows.reports[kDetailedWindow];
  const bool allColumns = !duringRun || (detailed && detailed->shown());
  settings.momentsForAll = allColumns;
  views.statistics = CalcSummaryStatistics(program.lists, views.engine, settings, views.statistics);
  views.currentResultsView = 1;
  const auto kept = IterationFilterKept(program.lists, program.IterationCount);
  views.iterationFilterKept = kept ? kept->kept : 0;
  views.inputIterationFilter = kept && kept->onInput;
  // The texts of the variables a partial pass left out stay as they were.
  auto summaryRows = std::move(views.summaryRows);
  auto detailedColumns = std::move(views.detailedColumns);
  auto stale = std::move(views.detailedColumnStale);
  views.summaryRows.clear();
  views.detailedColumns.clear();
  views.detailedColumnStale.clear();
  views.detailedShape = {.severalWorkbooks = program.lists.SeveralWorkbooks != 0,
                         .severalSheets = program.lists.SeveralSheets != 0,
                         .bySimulation = settings.listBySimulation && settings.simulationCount > 1,
                         .iterationCount = program.IterationCount};
  for (std::size_t k = 0; k < views.statistics.size(); ++k) {
    const VariableStatistics& entry = views.statistics[k];
    const bool keep = !entry.computed && k < summaryRows.size() && k < detailedColumns.size();
    views.summaryRows.push_back(keep ? summaryRows[k]
                                     : SummaryRow(program.lists, entry, views.texts, program.IterationCount));
    const auto at = static_cast<std::size_t>(entry.variable);
    const auto needed = [at](const auto& records) { return at < records.size() && records[at].statsNeeded != 0; };
    const bool wanted = allColumns || (entry.isInput ? needed(program.lists.inputs) : needed(program.lists.outputs));
    if (keep) {
      views.detailedColumns.push_back(detailedColumns[k]);
      views.detailedColumnStale.push_back(k < stale.size() && stale[k]);
    } else {
      views.detailedColumns.push_back(wanted ? DetailedColumn(program.lists, entry, views.texts, views.detailedShape)
                                             : std::array<std::optional<std::string>, kDetailedRows>{});
      views.detailedColumnStale.push_back(!wanted);
    }
  }
  if (full) views.lastFullPass = key;
  if (shown) SetStatusBar(program, "", true, false);
}

NewResultsStatistics::NewResultsStatistics(ResultsProgram& program) : program_(program) {
  RecalcOpenResults(program);
  Views(program).reuseFullPass = true;
}

NewResultsStatistics::~NewResultsStatistics() { Views(program_).reuseFullPass = false; }

void CompleteStatistics(ResultsProgram& program, VariableStatistics& entry) {
  if (entry.moments) return;
  ResultViews& views = Views(program);
  // The sample as it is now: all the figures of one reading, not the moments of one beside the others of another.
  VariableStatistics complete = entry;
  if (views.engine.statistics(entry.isInput ? 0 : 1, entry.simulation - 1, entry.variable - 1, complete.statistics,
                              complete.mode, PercentileProbabilities(), complete.percentiles)) {
    complete.moments = true;
    if (!entry.isInput && complete.statistics.min == complete.statistics.max)
      complete.percentiles.fill(complete.statistics.min);  // a constant output, as the pass has it
    entry = complete;
  }
}

const std::vector<std::array<std::optional<std::string>, kDetailedRows>>& DetailedColumns(ResultsProgram& program) {
  ResultViews& views = Views(program);
  for (std::size_t k = 0; k < views.detailedColumnStale.size() && k < views.detailedColumns.size(); ++k) {
    if (!views.detailedColumnStale[k] || k >= views.statistics.size()) continue;
    CompleteStatistics(program, views.statistics[k]);
    views.detailedColumns[k] = DetailedColumn(program.lists, views.statistics[k], views.texts, views.detailedShape);
    views.detailedColumnStale[k] = false;
  }
  return views.detailedColumns;
}

void ApplyFilters(ResultsProgram& program, bool enable) {
  ResultViews& views = Views(program);
  const FilterSimulations simulations{.listBySimulation = program.stored.listBySimulation == 1,
                                      .simulationCount = std::max(1, program.SimulationCount),
                                      .currentSimulation = 1};
  ApplyFilters(program.lists, views.engine, enable, simulations, views.filters);
  program.filtersActive = enable;
  RecalcOpenResults(program);
  MarkAnalysesStale(program);
  if (program.mainWindow) {
    program.window().tools().setChecked("ID_Filter", enable);
    for (const ResultWindowKind kind : {kSummaryWindow, kDetailedWindow}) {
      ResultWindow* window = program.windows.reports[kind];
      if (!window || !window->shown()) continue;
      kind == kSummaryWindow ? FillSummaryWindow(program, *window) : FillDetailedWindow(program, *window);
    }
    // The other report windows on show are computed again, as if their command were given once more.
    for (const ResultWindowKind kind : {kDataWindow, kSensitivityWindow, kScenariosWindow}) {
      ResultWindow* window = program.windows.reports[kind];
      const auto recompute = views.filterRecompute.find(kind);
      if (!window || !window->shown() || recompute == views.filterRecompute.end()) continue;
      recompute->second(program, *window);
      PushWindowActivation(program, window, false);
    }
  }
  // The graphs count what the filters let through.
  program.graphWindows().redrawAllGraphs();
}

void SetFilterRecompute(ResultsProgram& program, ResultWindowKind kind, ReportRecompute recompute) {
  Views(program).filterRecompute[kind] = std::move(recompute);
}

void FilterNow(ResultsProgram& program) {
  ScreenUpdateBracket bracket(program.screenLock);
  SetStatusBar(program, "Filtering...", false, false);
  ResultWindow* detailed = program.windows.reports[kDetailedWindow];
  const int32_t col = detailed ? detailed->grid().activeCol() : 0, row = detailed ? detailed->grid().activeRow() : 0;
  ApplyFilters(program, true);
  if (detailed && detailed->shown()) detailed->grid().setActiveCell(col, row);
  SetStatusBar(program, "", true, false);
}

namespace {

// The dialog's first entry (outputs from 0, inputs after them) and the graph range "Use Graph Range" takes: the
// active graph window's variable, else the tree's selected one (an output range selects nothing), else output 1.
std::pair<int32_t, std::optional<std::pair<double, double>>> FilterDialogStart(ResultsProgram& program) {
  const int32_t outputs = program.lists.OutputCount;
  ResultWindow* active = ActiveResultWindow(program);
  if (active && active->isGraph() && active->caption().find("Graph") != std::string::npos &&
      program.windows.currentGraph > 0) {
    const graphs::ResultGraphRecord& r = program.graphWindows().definitions().record(program.windows.currentGraph);
    const int32_t entry =
        r.variableKind == graphs::kInputVariable ? outputs + r.variableNumber : std::abs(r.variableNumber) - 1;
    return {entry, std::pair<double, double>(r.xMin, r.xMax)};
  }
  int32_t variable = 0;
  if (program.mainWindow) {
    const std::vector<std::string> selected = program.window().tree().selectedKeys();
    if (!selected.empty()) variable = VariableOfTreeKey(selected.front(), program.lists);
  }
  if (variable < 0) return {-1, std::nullopt};
  return {std::max(variable, 1) - 1, std::nullopt};
}

}  // namespace

void ShowFilterDialog(ResultsProgram& program) {
  ResultViews& views = Views(program);
  const auto [entry, graphRange] = FilterDialogStart(program);
  FilterDialog dialog(program.lists, views.texts, program.lists.OutputCount + program.lists.InputCount > 0 ? entry : -1,
                      views.filters.filtersOn == -1, graphRange, &program.window());
  dialog.exec();
  if (dialog.outcome() != FilterDialog::Outcome::Cancelled)
    ApplyFilters(program, dialog.outcome() == FilterDialog::Outcome::Applied);
}

// The convergence window in the main window, laid out for the run's outputs.
void ShowConvergenceWindow(ResultsProgram& program, const ConvergenceSettings& settings) {
  ResultWindow& frame = ConvergenceFrame(program);
  ConvergenceWindow& view = *frame.convergence();
  // Closed during a run, the window ends the monitoring unless the run is to stop on convergence.
  view.closed = [&program](bool autoStop) {
    MainWindow& main = program.window();
    const vexa::ui::Tool* tool = main.tools().tool("ID_ConvergenceMonitor");
    if (program.convergenceTestBusy == 0 && !autoStop && tool && tool->checked)
      main.onToolClicked("ID_ConvergenceMonitor");
  };
  std::vector<std::string> cells, names;
  for (int32_t i = 1; i <= program.lists.OutputCount; ++i) {
    cells.push_back(program.lists.outputs[static_cast<std::size_t>(i)].Cell);
    names.push_back(program.lists.outputs[static_cast<std::size_t>(i)].Name);
  }
  view.layOut(cells, names, Views(program).developerKit);
  view.setSettings(settings.thresholdPercent, settings.autoStop);
  // A window that shows keeps its place and size; a hidden one comes back under the summary list.
  if (frame.isHidden() && !program.window().isMinimized()) PlaceConvergenceWindow(program, frame);
  frame.show();
}

void StartConvergenceMonitor(ResultsProgram& program) {
  const RunSettings& s = program.settings;
  ResultViews& views = Views(program);
  std::vector<std::string> names;
  for (int32_t i = 1; i <= program.lists.OutputCount; ++i)
    names.push_back(program.lists.outputs[static_cast<std::size_t>(i)].Name);
  ConvergenceSettings settings;
  settings.monitor = s.monitorConvergence != 0;
  settings.autoStop = s.autoStop == 1;
  if (settings.autoStop) settings.thresholdPercent = s.convergencePercent;
  settings.testInterval = s.convergenceInterval;
  settings.iterationsPerSimulation = s.Iterations;
  if (program.hiddenConvergenceMonitor == 0) ShowConvergenceWindow(program, settings);
  views.convergence.start(std::move(names), settings);
}

namespace {

// The run's tests come faster than a screen shows them: the window takes the monitor's figures at most once a
// frame, and those of a test within a frame at its end (or at the next test after it), so that only its grid
// is drawn again and the main window's drawing need not be held for it.
void DrawConvergenceWindow(ResultsProgram& program, bool atOnce) {
  ResultViews& views = Views(program);
  if (!views.convergenceWindow) return;
  const RunClock::time_point now = program.clock(), due = views.convergenceDrawnAt + LiveGraphPace::kFrame;
  if (!atOnce && now < due) {
    if (views.convergenceDrawPending) return;
    views.convergenceDrawPending = true;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now);
    QTimer::singleShot(wait, views.convergenceWindow.data(), [&program] {
      if (Views(program).convergenceDrawPending) DrawConvergenceWindow(program, true);
    });
    return;
  }
  views.convergenceDrawPending = false;
  views.convergenceDrawnAt = now;
  views.convergenceWindow->refresh(views.convergence);
}

}  // namespace

void MonitorConvergence(ResultsProgram& program) {
  ResultViews& views = Views(program);
  ConvergenceMonitor& monitor = views.convergence;
  if (views.convergenceWindow) views.convergenceWindow->applySettings(monitor);
  const int32_t testsShown = monitor.testsShown();
  const ConvergenceMonitor::Tick tick = monitor.tick();
  // The window changes only with a test (the monitor is asked at every handshake of the run), and at the end.
  if (tick == ConvergenceMonitor::Tick::Running) {
    if (monitor.testsShown() != testsShown) DrawConvergenceWindow(program, false);
    // A held drawing whose frame is over is given back here too (its timer may wait behind the run's answers).
    if (program.liveDrawingHeld) PaceLiveDrawing(program);
    return;
  }
  DrawConvergenceWindow(program, true);
  ReleaseLiveDrawing(program);
  program.window().timers().convergenceTimer.setEnabled(false);
  program.SimulationCount = monitor.simulationCount();
  program.IterationCount = monitor.iterationCount();
}

void ClearAllResults(ResultsProgram& program, int16_t mode) {
  if (mode != 2) return;
  ResultViews& views = Views(program);
  // The records go with their texts, filters, targets and list targets.
  program.lists = ResultLists();
  views.engine.enableFilters(0);
  views.filters = FilterState();
  program.filtersActive = false;
  RunSettings& s = program.settings;
  s.RunMacro = 0;
  s.MacroTiming = 0;
  s.MacroName.clear();
  s.Simulations = 1;
  s.Iterations = 100;
  program.resultsAvailable = 0;
  program.ResultsStamp = StampOfNow();
  views.statistics.clear();
  views.summaryRows.clear();
  views.detailedColumns.clear();
  views.detailedColumnStale.clear();
}

bool SaveResultsAsCommand(ResultsProgram& program, QWidget* owner, const GraphExport& activeGraph) {
  if (activeGraph) return ExportActiveGraph(program, owner, activeGraph);
  vexa::ui::FileDialogRequest request;
  request.save = true;
  request.title = "Save Simulation Results";
  request.filter = "Simulation Files (*.sim)|*.sim|All Files (*.*)|*.*|";
  request.directory = DialogFolder(program);
  request.fileName = ProposedResultsName(program);
  const auto chosen = vexa::ui::showFileDialog(owner, request);
  if (!chosen) return false;
  const auto confirm = [&](const std::filesystem::path& file) { return ConfirmReplace(program, file); };
  const std::filesystem::path file = WithFileExtension(*chosen, ".SIM");
  if (program.resultsAvailable == 1) program.stored.graphBlock = program.graphWindows().graphBlock();
  bool saved = false;
  if (!RunReportingErrors(program, kSaveResultsPlace, [&] { saved = SaveResultsAs(program, *chosen, confirm); }) ||
      !saved)
    return false;
  // The results file is of no use without the engine's data of its results.
  if (program.resultsAvailable == 1 && RESULTS_ENGINE(program.engine, VXK_SaveReview, int16_t(-1), program.EngineHandle,
                                                      CompanionFileName(file).string().c_str()) != 0) {
    vexa::win::messageBox("Can't write the simulation data file " + CompanionFileName(file).string(),
                          program.ProgramTitle + " Error", vexa::win::MB_OK | vexa::win::MB_ICONERROR);
    return false;
  }
  return true;
}

}  // namespace vxkrslts
