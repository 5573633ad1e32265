// The result windows' logic over the program's engine: the statistics pass after a run, the filters sent to
// the engine, the convergence monitor during a run, clearing all results and the Save As command.
#pragma once

#include <QPointer>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "run_display.h"
#include "vxkrslts/stats/convergence_monitor.h"
#include "vxkrslts/stats/convergence_window.h"
#include "vxkrslts/stats/filters.h"
#include "vxkrslts/stats/number_text.h"
#include "vxkrslts/stats/scenario_analysis.h"
#include "vxkrslts/stats/sensitivity_analysis.h"
#include "vxkrslts/stats/summary_statistics.h"
#include "vxkrslts/stats/worksheet_reports.h"

class QWidget;

namespace vxkrslts {

struct ResultsProgram;
class ResultWindow;
enum ResultWindowKind : int16_t;

// The program's engine instance as the statistics pass, the filters and the convergence monitor call it.
class LinkedEngine : public StatisticsEngine, public FilterEngine, public ConvergenceEngine {
 public:
  explicit LinkedEngine(ResultsProgram& program) : program_(program) {}

  bool statistics(int32_t kind, int32_t simulation, int32_t index, SampleStatistics& statistics, double& mode,
                  const std::array<double, kPercentileCount>& probabilities,
                  std::array<double, kPercentileCount>& values) override;
  bool valueAt(int32_t kind, int32_t simulation, int32_t index, double probability, double& value) override;
  bool statisticsAndPair(int32_t kind, int32_t simulation, int32_t index, SampleStatistics& statistics, double& mode,
                         const std::array<double, kPercentileCount>& probabilities,
                         std::array<double, kPercentileCount>& values, const std::array<double, 2>& pair,
                         std::array<double, 2>& pairValues, bool moments) override;
  bool probabilityAt(int32_t kind, int32_t simulation, int32_t index, double value, double& probability) override;
  // The values of iterations 1 to `iterations` as the engine writes them, each ended by a carriage return;
  // cut where the engine stopped.
  std::string dataText(int32_t kind, int32_t simulation, int32_t index, int32_t iterations);
  // The same values as the engine holds them, with the active filters applied; empty when the engine gives none.
  std::vector<double> dataValues(int32_t kind, int32_t simulation, int32_t index, int32_t iterations);

  void setFilter(int32_t simulation, int32_t variable, int16_t kind, float minimum, float maximum,
                 int16_t action) override;
  void enableFilters(int16_t mode) override;

  bool busy() override;
  void simStats(int32_t& simulation, int32_t& iterations) override;
  int16_t testState() override;
  void setTestState(int16_t state) override;
  std::vector<float> testConvergence(int32_t outputs) override;
  void testDone() override;
  void stopSimulation() override;

 private:
  ResultsProgram& program_;
};

// A report window computed again when the filters change; the window that is filled so registers it.
using ReportRecompute = std::function<void(ResultsProgram&, ResultWindow&)>;

// The settings a full statistics pass (after a run, not a live update's) was made with.
struct StatisticsPassKey {
  int32_t simulations = 0, iterations = 0;
  bool bySimulation = false, inputsKept = false, filtersOn = false;
  double lowPercent = 0, highPercent = 0;
  bool operator==(const StatisticsPassKey&) const = default;
};

// What the result windows hold of the results on show.
struct ResultViews {
  explicit ResultViews(ResultsProgram& program);

  NumberTexts texts;
  LinkedEngine engine;
  ConvergenceMonitor convergence;
  FilterState filters;
  // The last statistics pass: its entries, the summary list's rows and the detailed grid's columns, one
  // per entry.
  std::vector<VariableStatistics> statistics;
  std::vector<std::array<std::string, 15>> summaryRows;
  std::vector<std::array<std::optional<std::string>, kDetailedRows>> detailedColumns;
  // The columns a live update did not make again, no window showing them: made when read (DetailedColumns).
  std::vector<bool> detailedColumnStale;
  DetailedColumnShape detailedShape;
  // The settings of the last pass when it was a full one; whether a full pass with the same settings takes it as
  // it is (while a run's results are put on show: see NewResultsStatistics).
  std::optional<StatisticsPassKey> lastFullPass;
  bool reuseFullPass = false;
  // Which results the summary window's commands work on: 1 statistics (after every statistics pass), 2
  // sensitivities, 3 scenarios (after they were computed).
  int16_t currentResultsView = 1;
  // The sensitivity and scenario windows' grids and the sensitivity ranking the graphs read.
  SensitivityAnalysis sensitivity{texts};
  ScenarioAnalysis scenarios{texts};
  // After the last pass: the iterations an iteration filter kept, and whether an input carries it.
  int32_t iterationFilterKept = 0;
  bool inputIterationFilter = false;
  // The simulations of the run at the last live update: the summary list is laid out again when they change.
  int32_t liveSimulationCount = 0;
  // The convergence window in the main window, once a run has shown it.
  QPointer<ConvergenceWindow> convergenceWindow;
  // When the window last took the monitor's figures, and whether a test's are waiting for the frame's end.
  RunClock::time_point convergenceDrawnAt{};
  bool convergenceDrawPending = false;
  // What computes the data, sensitivity and scenario windows again after a filter change, by window kind.
  std::map<int, ReportRecompute> filterRecompute;
  // The reports "Reports to Worksheet" writes.
  WorksheetReportSettings worksheetReports;
  // The results come from a developer's-kit program rather than a spreadsheet: variables are known by name.
  bool developerKit = false;
  // A run of the kit program is being followed (the kit poll does not start another).
  bool kitRunBusy = false;
};

// The program's result views, made at first use.
ResultViews& Views(ResultsProgram& program);

// Computes the statistics of every listed variable from the engine into the records and the summary rows,
// with "Calculating Statistics..." and the progress in the status bar (not during a run, whose status the
// bar shows). A partial pass (not `recalcAll`) computes only the variables whose statsNeeded is set.
void RecalcOpenResults(ResultsProgram& program, bool duringRun = false, bool recalcAll = true);

// The statistics pass of a run's results as they are put on show: the windows filled meanwhile take it rather
// than each passing over every series of the store again, unless a setting of the pass changed since.
class NewResultsStatistics {
 public:
  explicit NewResultsStatistics(ResultsProgram& program);
  ~NewResultsStatistics();
  NewResultsStatistics(const NewResultsStatistics&) = delete;
  NewResultsStatistics& operator=(const NewResultsStatistics&) = delete;

 private:
  ResultsProgram& program_;
};

// The detailed columns of the last statistics pass, one per entry, each as that pass's figures give it.
const std::vector<std::array<std::optional<std::string>, kDetailedRows>>& DetailedColumns(ResultsProgram& program);
// The entry of a live update that got no moments, read again whole from the engine; unchanged when it has them.
void CompleteStatistics(ResultsProgram& program, VariableStatistics& entry);

// Sends the stored filter settings to the engine (or switches filtering off), checks or unchecks the Results
// menu's "&Filter..." and computes the statistics again; every shown data, sensitivity or scenario window is
// then computed again (through what registered it) and put back in the activation order.
void ApplyFilters(ResultsProgram& program, bool enable);
// Registers how the data, sensitivity or scenario window is computed again after a filter change.
void SetFilterRecompute(ResultsProgram& program, ResultWindowKind kind, ReportRecompute recompute);
// Filter Now: the stored filters applied at once, "Filtering..." in the status bar under the screen-update lock,
// the detailed grid's active cell kept.
void FilterNow(ResultsProgram& program);

// The "Filter" dialog for the variable of the active graph window (whose X range "Use Graph Range" takes), else
// the tree's selected variable, else the first output; applying or disabling there reaches the engine.
void ShowFilterDialog(ResultsProgram& program);

// A run starts: the monitor follows its outputs with the run's threshold and auto-stop, in the convergence
// window unless the run stops on convergence without showing it.
void StartConvergenceMonitor(ResultsProgram& program);
// One tick of the convergence timer: answers the engine's test request; at the run's end (or an auto-stop)
// the timer stops and the run counters are taken over.
void MonitorConvergence(ResultsProgram& program);

// Clears every result (mode 2; any other mode does nothing): the records' texts, filters and targets, the
// engine's filters, the counts and run settings; the graph count stays.
void ClearAllResults(ResultsProgram& program, int16_t mode);

// The active graph window as Save As sees it: it writes itself under a name; false when it could not.
using GraphExport = std::function<bool(const std::filesystem::path&)>;

// Save As: asks for a name and saves the results there with the engine's data in the companion file, or,
// with a graph window active, exports that graph. False when cancelled or nothing could be written (the
// user has been told).
bool SaveResultsAsCommand(ResultsProgram& program, QWidget* owner, const GraphExport& activeGraph);

}  // namespace vxkrslts
