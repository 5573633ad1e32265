// The graph window form: the graph's chart area (the charting view of its control, with the mouse over it in
// view units) beside the statistics pane (tabs "Stats", "Data", "Sens.", "Scen." over its grid), split by a
// bar the user drags, with the tab strip of its linked graphs ("Distribution", "Tornado", "Range Summary")
// above. The window keeps the core's state of its graph (size, toolbar texts, delimiters); the graph
// windows' logic (GraphWindows) draws into it and answers its events.
#pragma once

#include <QSize>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <vexa/charts/graph_control.h>
#include <vexa/ui/grid.h>
#include <vexa/ui/spin_button.h>
#include <vexa/ui/tab_strip.h>
#include <vxkrslts/graphs/delimiters.h>
#include <vxkrslts/graphs/distribution_graph.h>
#include <vxkrslts/graphs/theoretical_curve.h>

class QComboBox;
class QPushButton;
class QSplitter;
class QTimer;

namespace vxkrslts {

// The redraw owed after a resize: due once the window has kept its size for the delay, on a monotonic
// clock (a time of day would never come due across midnight).
class DeferredRedraw {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDelay{250};

  void resized(Clock::time_point now) { resizedAt_ = now; }
  // True once when the delay has passed since the last resize.
  bool takeIfDue(Clock::time_point now);
  bool pending() const { return resizedAt_.has_value(); }

 private:
  std::optional<Clock::time_point> resizedAt_;
};

// Mouse events of the chart area in the view's units (x right, y up from the bottom).
struct ChartMouse {
  enum Kind { Down, Move, Up } kind = Move;
  Qt::MouseButton button = Qt::NoButton;
  Qt::MouseButtons buttons;
  bool ctrl = false;
  double viewX = 0, viewY = 0;
  QPoint global;  // on the screen
};

// The statistics pane's pages.
enum GraphStatsPage { kStatsPage = 0, kDataPage = 1, kSensitivityPage = 2, kScenarioPage = 3 };

// The least size of a graph window.
inline constexpr QSize kLeastGraphWindowTwips{6000, 4000};

class GraphWindow : public QWidget {
 public:
  GraphWindow(vexa::charts::GraphicsServer& server, int32_t graphIndex, QWidget* parent = nullptr);
  ~GraphWindow() override;

  int32_t graphIndex() const { return graphIndex_; }
  vexa::charts::GraphControl& control() { return *control_; }
  // A control of the new size in pixels; the chart data and settings go over to it, the drawing does not.
  void resizeControl(int pixelWidth, int pixelHeight);
  // True from a resize until the graph has been drawn again at its new size.
  bool redrawOwed() const { return deferred_.pending(); }
  vexa::ui::Grid& statsGrid() { return *statsGrid_; }
  vexa::ui::TabStrip& statsTabs() { return *statsTabs_; }
  vexa::ui::TabStrip& graphTabs() { return *graphTabs_; }
  // The lists of the pane's "Sens." and "Scen." pages, each shown with its page.
  QComboBox& sensitivityModes() { return *sensitivityModes_; }
  QComboBox& scenarioModes() { return *scenarioModes_; }
  void showPageLists(bool sensitivity, bool scenarios);
  QWidget& chartArea();
  QSplitter& splitter() { return *splitter_; }

  // The separator between the graph and the statistics pane, dragged as an outline: the graph keeps more than
  // 4300 twips and the pane more than 150, so the outline stops following there.
  static constexpr int kLeastGraphTwips = 4300, kLeastPaneTwips = 150;
  // When the window's width changes only the graph's does, the statistics pane keeping its width; with Ctrl
  // held the graph keeps its width instead.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The separator's place from the window's left edge, in twips; placing it moves the bar.
  int separatorTwips() const;
  void placeSeparator(int twips);
  // "AutoScale" over the graph's upper right corner, shown while its X axis has a fixed scale.
  QPushButton& autoScaleButton() { return *autoScale_; }
  // The spin buttons of delimiter d (1 "SpinP1", 2 "SpinP2"), left and right of the probability bar.
  vexa::ui::SpinButton& spinButton(int d) { return *spin_[d == 1 ? 0 : 1]; }
  // Shows the spin buttons beside the bar (view units: the left and right end of what they flank, the bar's
  // lower and upper edge), or hides them.
  void placeSpinButtons(bool shown, double left = 0, double right = 0, double barBottom = 0, double barTop = 0);
  // The full redraw owed after spin clicks, 100 ms after the last one.
  QTimer& spinnerGraphRedrawTimer() { return *spinnerGraphRedrawTimer_; }

  // The chart area's size ratio to the control's design size (460 x 250 pixels).
  double sizeRatio() const;
  // The statistics pane's share of the window, 0 when it is hidden.
  void showPane(bool shown);
  // The pane's columns as wide as their texts; the first time, the pane as wide as its columns and its tabs'
  // captions, as far as the graph keeps its least width.
  void fitPane();
  bool paneShown() const;

  int statsTab = 0;
  int graphTab = 0;
  int displayMode = 0;  // 0 both, 1 regression, 2 correlation

  // The core's side of the window (size, caption, toolbar texts) and the graph's delimiters, made by the first
  // draw of a distribution graph.
  graphs::GraphWindow core;
  std::unique_ptr<graphs::Delimiters> delimiters;
  // An input function's theoretical figures for the statistics pane, taken again when the graph is drawn
  // from the engine.
  std::optional<graphs::TheoreticalStatistics> theory;

  // The frame drawn round the chart while it has the focus.
  bool focusFrameShown() const;
  // After a redraw: the focus frame again when a resize had taken it away (resetGraphFocus).
  void resetGraphFocus();

  // Set by the graph windows' logic: the mouse over the chart, a key pressed while the chart has the focus,
  // and the redraw owed after a resize.
  std::function<void(const ChartMouse&)> onChartMouse;
  std::function<void(int key, Qt::KeyboardModifiers)> onChartKey;
  std::function<void()> onResizeSettled;
  // The separator dropped at its new place (twips), and the "AutoScale" button clicked.
  std::function<void(int separatorTwips)> onSeparatorMoved;
  std::function<void()> onAutoScale;
  // A spin button clicked: delimiter d, up or down, Ctrl held; and the spin timer's tick.
  std::function<void(int d, bool up, bool ctrl)> onSpin;
  std::function<void()> onSpinRedraw;

  static constexpr int kDesignWidth = 460, kDesignHeight = 250;

 private:
  class ChartArea;
  void chartResized();

  vexa::charts::GraphicsServer& server_;
  int32_t graphIndex_;
  std::unique_ptr<vexa::charts::GraphControl> control_;
  vexa::ui::TabStrip* graphTabs_;
  QSplitter* splitter_;
  ChartArea* chartArea_;
  QPushButton* autoScale_;
  vexa::ui::SpinButton* spin_[2];
  QTimer* spinnerGraphRedrawTimer_;
  vexa::ui::TabStrip* statsTabs_;
  vexa::ui::Grid* statsGrid_;
  QWidget* sensitivityPage_;
  QWidget* scenarioPage_;
  QComboBox* sensitivityModes_;
  QComboBox* scenarioModes_;
  QTimer* resizeTimer_;
  DeferredRedraw deferred_;
  bool paneFitted_ = false;
  bool resetGraphFocusRequired_ = false;
};

}  // namespace vxkrslts
