// The child windows of the main window that show results: the five report windows (one of each kind, created
// once and hidden rather than closed), the convergence window and the graph windows, with the state the frame
// keeps about them. The windows here are plain stand-ins (a caption and one grid of variable names); the
// statistics and graph windows proper replace the class ResultWindow and keep its entry points.
#pragma once

#include <QMdiSubWindow>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexa::ui {
class Grid;
class Timer;
}  // namespace vexa::ui

namespace vxkrslts {

struct ResultsProgram;

enum class ResultWindowKind : int16_t {
  Summary = 0, Detail = 1, Data = 2, Sensitivity = 3, Scenarios = 4, Convergence = 5, Graph = 6
};
inline constexpr int kReportKinds = 5;
// By report kind: the caption each window is known by, its tool id and the name of its main grid.
inline constexpr const char* kReportCaptions[kReportKinds] = {"Summary Statistics", "Detailed Statistics", "Data",
                                                              "Sensitivity Analysis", "Scenario Analysis"};
inline constexpr const char* kReportToolIds[kReportKinds] = {"ID_Statistics", "ID_DetailedStatistics", "ID_Data",
                                                             "ID_Sensitivity", "ID_Scenarios"};
inline constexpr char kConvergenceCaption[] = "Convergence Monitor";

class ResultWindow : public QMdiSubWindow {
 public:
  ResultWindow(ResultsProgram& program, ResultWindowKind kind, const std::string& caption, int32_t graphIndex = -1);

  ResultWindowKind kind() const { return kind_; }
  bool isReport() const { return static_cast<int>(kind_) < kReportKinds; }
  bool isGraph() const { return kind_ == ResultWindowKind::Graph; }
  int32_t graphIndex() const { return graphIndex_; }
  std::string caption() const { return windowTitle().toStdString(); }
  // Shown in its sheet (whether or not the main window is on screen).
  bool shown() const { return !isHidden(); }
  // InputList of the summary, sensitivity and scenario windows, Stats_Grid of the others.
  vexa::ui::Grid& grid() { return *grid_; }

 protected:
  // Report and convergence windows refuse to close and hide; graph windows close.
  void closeEvent(QCloseEvent* event) override;

 private:
  ResultsProgram& program_;
  ResultWindowKind kind_;
  int32_t graphIndex_;
  vexa::ui::Grid* grid_ = nullptr;
};

// A graph definition as far as the frame uses it.
struct GraphRecord {
  bool deleted = false;
  int16_t variableKind = 1;  // 1 output, 2 input
  int32_t variable = 0;      // output from 1, input from 0
  int32_t simulation = 0;    // from 0
  int16_t graphType = 0;     // 0 density, 1, 2 cumulative, 3 summary, 4 tornado
  std::string title;
  std::string tabCaption;
  int32_t windowOrder = 0;
  int32_t rememberedWidth = 0;
  std::array<bool, 4> statsTabEnabled{true, true, true, true};  // statistics, data, sensitivity, scenarios
  int16_t statsTab = 0;
  bool recalcRequired = false;
  int16_t displayMode = 1;
  int16_t displayModeIndex = 0;
  int16_t histogramStyle = 1;   // 1 bars, 2 area, 3 fitted
  int16_t cumulativeStyle = 2;  // 2 line, 4 area
  std::array<std::string, 3> titles{};
  // The two delimiters: the value set and whether it is an X value (1) or a probability (2).
  std::array<double, 2> delimiterValue{};
  std::array<int16_t, 2> delimiterKind{};
  int32_t trackingResets = 0;  // how often the delimiters' tracking positions started again
  int32_t recomputations = 0;  // how often the graph's points or scale were recomputed
  QPointer<ResultWindow> window;
};

// One variable that a grid selection stands for (from 1).
struct SelectedVariable {
  int32_t variable = 0;
  int32_t simulation = 0;
  bool isOutput = true;
  int16_t mode = 1;
  bool operator==(const SelectedVariable&) const = default;
};

struct ResultWindowState {
  std::array<QPointer<ResultWindow>, kReportKinds> reports{};
  QPointer<ResultWindow> convergence;
  std::vector<GraphRecord> graphs;  // by graph index from 0
  int32_t currentGraph = -1;
  // WindowActivationList: the most recently activated window last.
  std::vector<QPointer<ResultWindow>> activation;
  std::string activeWindowCaption;

  std::array<bool, kReportKinds> ReportWindowCurrent{};
  std::array<bool, kReportKinds> ReopenAfterRun{};
  bool reportDisplaySuppressed = false;
  bool placeLikeSummaryWindow = false;
  bool sheetLoadBusy = false;
  // While set, the toolbar's events are the program's own changes and are dropped.
  bool toolbarUpdateBusy = false;
  bool graphToolUpdateInProgress = false;
  bool windowMenuBusy = false;
  bool resultToolsEnabled = false;
  bool popupSelectionActive = false;
  int16_t serverGraphingActive = 0;
  int16_t reuseFirstGraphWindow = 0;
  bool loadingResultsFile = false;
  bool statsTabSwitchByProgram = false;
  bool useTreeVariable = false;
  bool activeWindowIsGraph = false;
  bool suppressToolUpdateOnActivate = false;
  bool listBySimulation = false;
  bool statsForAllVariables = false;
  int32_t sensitivityOutput = -1;
  int16_t sensitivitySelection = 0;
  int16_t scenarioDisplay = 1;
  // The summary window's selection (its tag holds the variable) and view state.
  int32_t summarySelectedVariable = 1;
  int32_t summarySelectedSimulation = 1;
  std::vector<SelectedVariable> selectedVariables;
  // The sheet tab strip's own activation of a tab (the sheet tabs put their handler here).
  std::function<void(int)> activateSheetTab;
  // A copy of a graph window, shown; null when there is none (the graph windows put their copy here).
  std::function<ResultWindow*(ResultWindow&)> copyGraphWindow;

  bool toolEventsDropped() const { return toolbarUpdateBusy || graphToolUpdateInProgress || windowMenuBusy; }
  bool anyGraphShown() const;
};

// Creates the five report windows hidden in the main window, with the host watchdog of the summary window.
void CreateReportWindows(ResultsProgram& program);
ResultWindow* ReportWindow(ResultsProgram& program, ResultWindowKind kind);
// The kind of a report tool id ("ID_Data" ...), -1 for another text.
int ReportKindOfTool(const std::string& toolId);
// A window without a place of its own gets two thirds of the main window's client area.
void GiveDefaultPlace(ResultsProgram& program, ResultWindow& window);
// Fills the grid of a report window with the results' variables (the statistics windows proper compute them).
void FillReportGrid(ResultsProgram& program, ResultWindow& window);
// The convergence window, created at first use.
ResultWindow& ConvergenceWindow(ResultsProgram& program);
// A new graph window at `index` (grows the graph list), hidden, with its caption.
ResultWindow& CreateGraphWindow(ResultsProgram& program, int32_t index, const std::string& caption);

// The active child window of the main window, null when none.
ResultWindow* ActiveResultWindow(ResultsProgram& program);
// The caption of the screen's active window: the active child's, else the main window's.
std::string ActiveWindowCaption(ResultsProgram& program);

// One tick of the summary window's host watchdog: when the spreadsheet's main window has gone (and no close was
// refused, no host is pending and no shut-down is under way), the program shuts down and ends. True when it did.
bool HostWatchdogTick(ResultsProgram& program);
inline constexpr int kHostWatchdogMs = 500;

}  // namespace vxkrslts
