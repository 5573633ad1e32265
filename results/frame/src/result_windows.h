// The child windows of the main window that show results: the five report windows (one of each kind, created
// once with the main window and hidden rather than closed), the convergence window and the graph windows, with
// the state the frame keeps about them. Each is a child frame (ResultWindow) around its content: a report
// window with its main grid and boxes, or a graph window with its chart control, statistics grid, tab strips
// and display-mode list over the graph definitions. statistics_windows.h and analysis_windows.h fill the
// report windows, graph_window.h the graph windows; what the frame calls on them is declared here.
#pragma once

#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vexa/automation/variant.h>
#include <vexa/charts/graph_control.h>
#include <vexa/ui/grid.h>
#include <vxkrslts/graphs/chart_data.h>
#include <vxkrslts/graphs/graph_record.h>

#include "graph_block.h"
#include "graph_window.h"

class QLabel;
class QMdiArea;

namespace vxkrslts::graphs {
struct GraphOptionsEntries;
}

namespace vxkrslts {

struct ResultsProgram;
class ConvergenceWindow;

// The kind of a result window as the sheet tabs store it: a graph window's kind counts on from
// kFirstGraphWindow by its graph index.
enum ResultWindowKind : int16_t {
  kConvergenceWindow = -2,
  kEmptySlot = -1,
  kSummaryWindow = 0,
  kDetailedWindow = 1,
  kDataWindow = 2,
  kSensitivityWindow = 3,
  kScenariosWindow = 4,
  kFirstGraphWindow = 5,  // 5 + graph index
};
inline constexpr int kReportKinds = 5;

inline constexpr char kSummaryCaption[] = "Summary Statistics";
inline constexpr char kDetailedCaption[] = "Detailed Statistics";
inline constexpr char kDataCaption[] = "Data";
inline constexpr char kSensitivityCaption[] = "Sensitivity Analysis";
inline constexpr char kScenarioCaption[] = "Scenario Analysis";
inline constexpr char kConvergenceCaption[] = "Convergence Monitor";
// By report kind: the caption each window is known by, its window id and the tool that opens it.
inline constexpr const char* kReportCaptions[kReportKinds] = {kSummaryCaption, kDetailedCaption, kDataCaption,
                                                              kSensitivityCaption, kScenarioCaption};
inline constexpr const char* kReportToolIds[kReportKinds] = {"ID_Statistics", "ID_DetailedStatistics", "ID_Data",
                                                             "ID_Sensitivity", "ID_Scenarios"};
inline constexpr const char* kNewReportTools[kReportKinds] = {"ID_NewStatisticsWindow",
                                                              "ID_NewDetailedStatisticsWindow", "ID_NewDataWindow",
                                                              "ID_NewSensitivityWindow", "ID_NewScenariosWindow"};

// The caption of report window kind 0 to 4 or of the convergence window; empty for another kind.
std::string ReportCaption(int16_t kind);
// The tool that opens report window kind 0 to 4; empty for another kind.
std::string ReportTool(int16_t kind);
// Graph windows are told apart from the others by "GRAPH" in the upper-cased caption.
bool IsGraphCaption(const std::string& caption);

// What a child window keeps as properties: its tag (a graph window's graph index, the summary window's
// selected variable) and grid cursor; what a graph window graphs: variable (outputs first, then inputs), graph
// type, display and style.
inline constexpr char kTagProperty[] = "tag";
inline constexpr char kActiveRowProperty[] = "activeRow";
inline constexpr char kActiveColProperty[] = "activeCol";
inline constexpr char kGraphVariableProperty[] = "graphVariable";
inline constexpr char kGraphTypeProperty[] = "graphType";
inline constexpr char kGraphDisplayProperty[] = "displayUsing";
inline constexpr char kGraphStyleProperty[] = "graphStyle";
inline constexpr char kGraphOffPopupProperty[] = "excludeFromPopup";

// The kind that a result window holds in its record; kEmptySlot for another child window.
int16_t ResultWindowKindOf(const QMdiSubWindow& window);
int32_t WindowTag(const QMdiSubWindow& window);
// The child window with this caption, visible ones first; null when none.
QMdiSubWindow* FindChildWindow(QMdiArea& area, const std::string& caption);

// The content of a report window (and of the convergence window): its main grid (the list of the summary,
// sensitivity and scenario windows, the statistics grid of the detailed-statistics and data windows) and the
// texts of its boxes.
class ReportWindow : public QWidget {
 public:
  explicit ReportWindow(const std::string& caption, QWidget* parent = nullptr);

  std::string caption() const { return windowTitle().toStdString(); }
  vexa::ui::Grid& grid() { return *grid_; }
  // A line under the grid, shown while it holds text.
  void setNote(const std::string& text);
  std::string note() const;
  // Every shown wrapped note under the grid keeps the height of all its lines at the window's width, so that the
  // grid gives way and the window is not made shorter than its notes.
  void fitNotes();

  std::string outputListText;   // the sensitivity window's output list
  std::string displayModeText;  // the display-mode box of the sensitivity and scenario windows
  std::string tag;              // the summary window keeps the selected list row here

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  vexa::ui::Grid* grid_;
  QLabel* note_;
};
// The child frame of a result window in the main window's window area: its kind, graph index and caption, and
// its content. Report and convergence windows refuse to close and hide; graph windows close.
class ResultWindow : public QMdiSubWindow {
 public:
  // `graphIndex` from 0 for a graph window (whose kind is then kFirstGraphWindow + index), -1 for the others.
  ResultWindow(ResultsProgram& program, ResultWindowKind kind, const std::string& caption, int32_t graphIndex = -1);

  ResultWindowKind kind() const { return kind_; }
  bool isReport() const { return kind_ >= kSummaryWindow && kind_ < kReportKinds; }
  bool isGraph() const { return kind_ >= kFirstGraphWindow; }
  int32_t graphIndex() const { return graphIndex_; }
  std::string caption() const { return windowTitle().toStdString(); }
  // Shown in its sheet (whether or not the main window is on screen).
  bool shown() const { return !isHidden(); }
  // The content: a report window, a graph window or the convergence monitor's view (null for the others).
  ReportWindow* report() const { return report_; }
  GraphWindow* graph() const { return graph_; }
  ConvergenceWindow* convergence() const { return convergence_; }
  // InputList of the summary, sensitivity and scenario windows, Stats_Grid of the others, statsGrid of graphs;
  // report and graph windows only.
  vexa::ui::Grid& grid() { return report_ ? report_->grid() : graph_->statsGrid(); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  ResultsProgram& program_;
  ResultWindowKind kind_;
  int32_t graphIndex_;
  ReportWindow* report_ = nullptr;
  GraphWindow* graph_ = nullptr;
  ConvergenceWindow* convergence_ = nullptr;
};

// The child frame of a result window's content (null when it has none).
ResultWindow* ChildFrame(QWidget& window);
// The content of the area's active child, or null.
QWidget* ActiveResultContent(QMdiArea& area);

// The chart data set of a graph in the spreadsheet's chart form: nine 1-based arrays and two start values.
struct ChartDataSet {
  static constexpr int kArrays = 9;  // t_chA, t_seA, t_cC, t_cX, t_cY, t_xD, t_yD, t_xT, t_yT
  std::array<vexa::automation::Variant, kArrays> arrays;
  int16_t startRow = 0, startColumn = 0;  // t_sr, t_sc: 1 after a preparation
};

// The graph windows and their definitions, with the graph operations that the frame uses. Record and window 0
// are the work graph of automation requests.
class GraphWindows {
 public:
  explicit GraphWindows(ResultsProgram& program);
  ~GraphWindows();

  graphs::GraphRegistry& definitions() { return definitions_; }
  // The window of a graph index, or null.
  GraphWindow* window(int32_t index) const;

  // A window and definition at `index`, or at graph count + 1 (made current, the count left as it is) for -1.
  // The window is placed 500 twips x (index mod 6) right and down and not shown. Returns the index.
  int32_t createGraphWindow(int32_t index);
  // Shows in the window of `index` a graph of the variable: kind 1 output (number from 1), 2 input (number
  // from 0) or 3 input function (number from 1, its theoretical curve), simulation from 0, a graph type of
  // the definitions; the graph becomes current. A histogram or cumulative graph is set up from the display
  // defaults and the variable's range (an input function's theoretical range); false (and the user told,
  // unless the graph server draws) when the variable has no range to graph or its function cannot be read.
  bool showGraph(int32_t index, int16_t kind, int32_t number, int32_t simulation, int16_t graphType);
  // The summary graph of the output's range in the window of `index` (a new window for -1), which becomes
  // current; returns its index.
  int32_t openSummaryGraph(int32_t output, int32_t simulation, int32_t index = -1);
  // Closes the graph's window for good and marks its definition closed.
  void unloadGraphWindow(int32_t index);
  // Closes every graph window for good. `forget`: the list of graph definitions is emptied as well (record 0
  // alone), as a new model does, so that no definition of a window gone is saved as a live graph and comes back
  // with the next results file; otherwise each definition stays, closed, as clearing all results leaves them.
  void unloadGraphWindows(bool forget);
  // Draws the graph by its definition (a distribution graph with its delimiters and statistics pane: with
  // `recalculate` from the engine's values, else from the points kept in the definition); a hidden window is
  // skipped.
  void redrawGraphWindow(int32_t index, bool force, bool recalculate = false);
  // The graph drawn from the results as they now stand (a live update, a run's end): an X axis the user did
  // not fix takes their range first.
  void refreshGraph(int32_t index);
  // The graph of an activated window becomes current and shows its fields on the toolbar.
  void graphActivated(int32_t index);
  // Every shown graph again from the engine: the results changed (a filter, a live update).
  void redrawAllGraphs();
  // Fills the statistics pane of the graph window for its variables and simulations.
  void fillGraphStatsTab(int32_t index, int16_t flag);
  // Runs `use` (a print, a copied picture) with the mean markers of a distribution graph drawn again on top of
  // its view, then takes them off: the window keeps the picture it had.
  void withMeanMarkersOnTop(int32_t index, const std::function<void()>& use);
  // Applies the window's display-mode list to its tornado graph.
  void changeSensDisplayModeFromControl(int32_t index);
  // Places and draws the two delimiters from the definition's delimiter positions.
  void delimiterRedraw(int32_t index);
  // Moves delimiter d (1, 2) of the graph to an X value (valType 1, axis units) or a percentage. A target the
  // user `typed` is refused (the user told, false) when it is a percentage outside 0 to 100 or lies past the
  // other delimiter. False for no window.
  bool setDelimiterTarget(int32_t index, int d, double target, int valType, bool typed = false);
  // A click on spin button d (1, 2) of the graph: the delimiter a percentage step up or down (a hundredth
  // of it with Ctrl), the graph drawn in full 100 ms after the last click.
  void moveSpinner(int32_t index, int d, bool up, bool ctrl);
  // The full redraw owed after delimiter lines were moved by inversion.
  void checkGraphRedraw(int32_t index);
  // Output `output` (from 1) in simulation `simulation` (from 0) drawn over the graph; false when the graph
  // takes no more overlays or is not a histogram or cumulative graph of an output.
  bool addOverlay(int32_t index, int32_t output, int32_t simulation);
  // The graph as another type (0 to 2) and toolbar style code (0 bars, 2 line, 3 fitted curve, 4 area).
  void changeGraphType(int32_t index, int16_t graphType, int styleCode);
  // The tab `tab` (0 "Distribution", 1 "Tornado", 2 "Range Summary") of the linked set of window `index`:
  // its member is shown in the window's place, made first when it does not exist; false (the window left as
  // it was) when it cannot be made.
  bool switchLinkedGraph(int32_t index, int tab);
  // Closing a set's shown member closes the others with it.
  void closeLinkedMembers(int32_t index);
  // The shown windows whose caption has the title of `caption` (up to its ":") numbered again in index order:
  // the first the title, the others title:2, title:3 ... (after a window of that title closed).
  void numberNamesakes(const std::string& caption);
  // The separator dropped at `twips` from the window's left edge: the graph drawn again at its width, and the
  // other members of its linked set given the same separator.
  void separatorMoved(int32_t index, int twips);
  // The X axis scaled automatically again (the "AutoScale" button) and the graph drawn from the engine.
  void autoScale(int32_t index);

  // Prints the graph (its mean markers drawn on top) to the printer's PDF file, which the printer dialog asks
  // for when none is set; false when cancelled or not printed.
  bool printGraph(int32_t index, QWidget* owner);
  // Writes the graph under `file` in the format of its extension; false when it could not.
  bool exportGraph(int32_t index, const std::filesystem::path& file);

  // Writes checked entries of the graph options dialog into the graph and draws it again (a summary graph
  // whose bands changed from the engine's statistics).
  void applyGraphOptions(int32_t index, const graphs::GraphOptionsEntries& entries);

  // The results file's graph block of the graph definitions, with each open window's place and control data.
  std::string graphBlock();
  // The graph windows of a results file's graph block in place of those on show: each live graph in its
  // window, place and caption, drawn again from the engine's results. False when the block is damaged (no
  // graph is then shown).
  bool recreateGraphWindows(std::string_view block);

  // The graph's control at the size of the window's chart area, which a draw fills.
  void sizeControl(GraphWindow& graph);
  // The core's view of the results and the engine's exports for the graphs; null without an engine.
  const graphs::GraphData& data() const { return data_; }
  const graphs::GraphEngine* engine();
  // The theoretical figures of input function `function` (from 1), its minimum, mean and maximum kept in its
  // record; the reason when it cannot be evaluated.
  std::optional<std::string> functionStatistics(int32_t function, graphs::TheoreticalStatistics& figures);

  // The chart data set of the current graph, kept until the next one is prepared; the message of a refusal
  // (a graph larger than the data set can carry), the data set then left as it was.
  std::string prepareChartData();
  const ChartDataSet& chartData() const { return chartData_; }

 private:
  void chartMouse(int32_t index, const ChartMouse& mouse);
  // The spin buttons, their redraw timer and the statistics rows that place the delimiters.
  void connectDelimiterControls(int32_t index, GraphWindow& graph);
  // A text the user entered in the statistics pane: in rows "Left X" to "Right P" of the graph's column it
  // moves a delimiter.
  void statsRowEntered(int32_t index, int col, int row);
  // The spin buttons beside the probability bar as the graph was drawn, or hidden.
  void showSpinButtons(int32_t index);
  // The window's caption, numbered ":2", ":3" ... after the first of the shown windows with the same title.
  void setGraphWindowCaption(int32_t index, std::string title);
  void drawDataSets(GraphWindow& graph, const graphs::ResultGraphRecord& r);
  // The core's side of the window sized as the window and the results read for a draw.
  void prepareCore(GraphWindow& graph, graphs::ResultGraphRecord& r);
  // Whether the engine holds the values the graph is drawn from. Results read from a file come without them
  // (the model program keeps the run's data): their graphs show the points the file kept.
  bool engineHoldsValues(const graphs::ResultGraphRecord& r);
  // The body of redrawGraphWindow, run by it one draw at a time.
  void drawGraphWindow(int32_t index, bool recalculate);
  // A summary graph set up new, set up again from the engine's statistics, or redrawn from its data.
  enum SummaryDraw { kNewSummary, kSummaryAgain, kSummaryRedraw };
  void summaryGraph(int32_t index, SummaryDraw how);
  void showToolbarTexts(GraphWindow& graph);
  // A distribution graph's automatic X axis over the range of its curves' values; a fixed axis stays.
  void fitAutomaticAxis(graphs::ResultGraphRecord& r);
  // An input function's axis over its theoretical range (worked out once and kept in its record); false,
  // the user told, for a function that cannot be graphed.
  bool setUpInputFunction(graphs::ResultGraphRecord& r);
  // Column 1 of the statistics page of an input function's graph: its theoretical figures and delimiters.
  void fillFunctionColumn(GraphWindow& graph, const graphs::ResultGraphRecord& r);

  ResultsProgram& program_;
  graphs::GraphRegistry definitions_;
  std::map<int32_t, QPointer<GraphWindow>> windows_;
  ChartDataSet chartData_;
  graphs::GraphData data_;
  std::unique_ptr<graphs::GraphEngine> engine_;
  int32_t engineHandle_ = -1;
  bool drawing_ = false;
  std::map<int32_t, bool> owedRedraws_;  // graph index: recalculate
  // The points a results file kept for a live graph read without a window (the work graph of automation
  // requests), written back with it until a window of that index draws anew.
  std::map<int32_t, ControlPoints> windowlessPoints_;
};

// What the frame keeps of a graph window beside the graph's definition (GraphDefinition: its variable,
// simulation, type, caption, sheet tab and delimiter values).
struct GraphRecord {
  bool deleted = false;
  int32_t windowOrder = 0;
  int32_t rememberedWidth = 0;
  std::array<bool, 4> statsTabEnabled{true, true, true, true};  // statistics, data, sensitivity, scenarios
  int16_t statsTab = 0;
  bool recalcRequired = false;
  int16_t displayMode = 1;
  int16_t displayModeIndex = 0;
  std::array<std::string, 3> titles{};
  // Whether each delimiter's value was set as an X value (1) or a probability (2).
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
  std::string popupSelectionTool;  // the tool just chosen from a grid's pop-up, for the graph commands
  bool loadingResultsFile = false;
  bool statsTabSwitchByProgram = false;
  bool useTreeVariable = false;
  bool activeWindowIsGraph = false;
  bool suppressToolUpdateOnActivate = false;
  bool statsForAllVariables = false;
  int32_t sensitivityOutput = -1;
  int16_t sensitivitySelection = 0;
  int16_t scenarioDisplay = 1;
  // The summary window's selection (its tag holds the variable) and view state.
  int32_t summarySelectedVariable = 1;
  int32_t summarySelectedSimulation = 1;
  std::vector<SelectedVariable> selectedVariables;

  bool toolEventsDropped() const { return toolbarUpdateBusy || graphToolUpdateInProgress || windowMenuBusy; }
  bool anyGraphShown() const;
};

// Creates the five report windows hidden in the main window, with the host watchdog of the summary window.
void CreateReportWindows(ResultsProgram& program);
// The report window of kind 0 to 4 (the windows are created with the main window); null for another kind.
ResultWindow* ReportFrame(ResultsProgram& program, ResultWindowKind kind);
// The kind of a report tool id ("ID_Data" ...), -1 for another text.
int ReportKindOfTool(const std::string& toolId);
// A window without a place of its own gets two thirds of the main window's client area; a hidden convergence
// monitor comes back under the summary list.
void GiveDefaultPlace(ResultsProgram& program, ResultWindow& window);
// The convergence monitor across the area under the summary list (which takes the upper 48 %).
void PlaceConvergenceWindow(ResultsProgram& program, ResultWindow& window);
// Fills the grid of a report window: the summary and detailed windows with the statistics computed anew, the
// data window with the engine's values, the others with the results' variables. False when a failure (already
// reported) left the grid unfilled.
bool FillReportGrid(ResultsProgram& program, ResultWindow& window);
// The convergence window, created at first use.
ResultWindow& ConvergenceFrame(ResultsProgram& program);
// The definition of graph `index`, made with its window.
graphs::ResultGraphRecord& GraphDefinition(ResultsProgram& program, int32_t index);
// A new graph window at `index` (grows the graph list and makes the graph's definition), hidden, with its
// caption.
ResultWindow& CreateGraphWindow(ResultsProgram& program, int32_t index, const std::string& caption);

// The active child window of the main window when it is shown, null when none.
ResultWindow* ActiveResultWindow(ResultsProgram& program);
// The caption of the screen's active window: the active child's, else the main window's.
std::string ActiveWindowCaption(ResultsProgram& program);

// One tick of the summary window's host watchdog: when the spreadsheet's main window has gone (and no host is
// pending and no shut-down is under way), the program shuts down and ends, whatever close came before. True
// when it did.
bool HostWatchdogTick(ResultsProgram& program);
inline constexpr int kHostWatchdogMs = 500;

}  // namespace vxkrslts
