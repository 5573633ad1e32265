// The result windows as the edit commands, the graph server and the graph copy reach them: the report windows
// with their main grid and boxes, and the graph windows with their chart control, statistics grid, tab strips
// and display-mode list over the graph definitions. The windows here are simple stand-ins that the statistics
// and graph windows replace; what the frame calls on them is declared here and nowhere else.
#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <vexa/automation/variant.h>
#include <vexa/charts/graph_control.h>
#include <vexa/ui/grid.h>
#include <vxkrslts/graphs/graph_record.h>

class QMdiArea;
class QMdiSubWindow;

namespace vxkrslts {

struct ResultsProgram;

inline constexpr char kSummaryCaption[] = "Summary Statistics";
inline constexpr char kDetailedCaption[] = "Detailed Statistics";
inline constexpr char kDataCaption[] = "Data";
inline constexpr char kSensitivityCaption[] = "Sensitivity Analysis";
inline constexpr char kScenarioCaption[] = "Scenario Analysis";

// Graph windows are told apart from the others by "GRAPH" in the upper-cased caption.
bool IsGraphCaption(const std::string& caption);

// One of the five report windows: its main grid (the list of the summary, sensitivity and scenario windows,
// the statistics grid of the detailed-statistics and data windows) and the texts of its boxes.
class ReportWindow : public QWidget {
 public:
  explicit ReportWindow(const std::string& caption, QWidget* parent = nullptr);

  std::string caption() const { return windowTitle().toStdString(); }
  vexa::ui::Grid& grid() { return *grid_; }

  std::string outputListText;   // the sensitivity window's output list
  std::string displayModeText;  // the display-mode box of the sensitivity and scenario windows
  std::string tag;              // the summary window keeps the selected list row here
  // Checks and applies the cell's new content as the edit of a target, scenario or filter entry; true when
  // the entry was taken. Unset, nothing is checked.
  std::function<bool(int32_t col, int32_t row)> editEntry;

 private:
  vexa::ui::Grid* grid_;
};

// One graph window: its graph index (the tag), the chart control, the statistics grid, the selected tabs of
// its statistics and graph tab strips and the display-mode list of a tornado graph.
class GraphWindow : public QWidget {
 public:
  GraphWindow(vexa::charts::GraphicsServer& server, int32_t graphIndex, QWidget* parent = nullptr);

  int32_t graphIndex() const { return graphIndex_; }
  vexa::charts::GraphControl& control() { return *control_; }
  // A control of the new size in pixels; the chart data and settings go over to it, the drawing does not.
  void resizeControl(int pixelWidth, int pixelHeight);
  vexa::ui::Grid& statsGrid() { return *statsGrid_; }

  int statsTab = 0;
  int graphTab = 0;
  int displayMode = 0;  // 0 both, 1 regression, 2 correlation

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  vexa::charts::GraphicsServer& server_;
  int32_t graphIndex_;
  std::unique_ptr<vexa::charts::GraphControl> control_;
  vexa::ui::Grid* statsGrid_;
};

// The child frame of a result window in the main window's window area (null when it has none).
QMdiSubWindow* ChildFrame(QWidget& window);
// The result window shown by the active child of the area, or null.
QWidget* ActiveResultWindow(QMdiArea& area);
// The report window of that caption among the area's children, or null.
ReportWindow* FindReportWindow(QMdiArea& area, const std::string& caption);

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
  explicit GraphWindows(ResultsProgram& program) : program_(program) {}

  graphs::GraphRegistry& definitions() { return definitions_; }
  // The window of a graph index, or null.
  GraphWindow* window(int32_t index) const;

  // A window and definition at `index`, or at graph count + 1 (made current, the count left as it is) for -1.
  // The window is placed 500 twips x (index mod 6) right and down and not shown. Returns the index.
  int32_t createGraphWindow(int32_t index);
  // Shows in the window of `index` a graph of the variable: kind 1 output (number from 1) or 2 input (number
  // from 0), simulation from 0, a graph type of the definitions; the graph becomes current.
  void showGraph(int32_t index, int16_t kind, int32_t number, int32_t simulation, int16_t graphType);
  // The summary graph of the output's range in a new window, which becomes current; returns its index.
  int32_t openSummaryGraph(int32_t output, int32_t simulation);
  // Closes the graph's window for good and marks its definition closed.
  void unloadGraphWindow(int32_t index);
  // Draws the graph by its definition; a hidden window is skipped.
  void redrawGraphWindow(int32_t index, bool force);
  // Fills the statistics grid of the graph window for its variable and simulation.
  void fillGraphStatsTab(int32_t index, int16_t flag);
  void drawMeanMarkers(int32_t index);
  // Applies the window's display-mode list to its tornado graph.
  void changeSensDisplayModeFromControl(int32_t index);
  // Draws the two delimiter markers from the definition's delimiter positions.
  void delimiterRedraw(int32_t index);

  // The chart data set of the current graph, kept until the next one is prepared.
  void prepareChartData();
  const ChartDataSet& chartData() const { return chartData_; }

 private:
  ResultsProgram& program_;
  graphs::GraphRegistry definitions_;
  std::map<int32_t, QPointer<GraphWindow>> windows_;
  ChartDataSet chartData_;
};

}  // namespace vxkrslts
