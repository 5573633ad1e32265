// One graph of the model program: its curves, its delimiters, and the axis, histogram, title, colour and
// display settings of the Graph Format dialog. The definition has the chart control draw the frame (axes,
// labels, titles) and then draws the curves, the plot-box edges, the delimiters and the mean markers itself
// into the plot area. It saves itself as a graph block (in its window's file and in the defaults file of its
// kind), prints itself and sends itself to the spreadsheet as a chart.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <vexa/automation/dispatch.h>
#include <vexa/charts/clipped_drawing.h>
#include <vexa/charts/graph_control.h>

#include "error_codes.h"
#include "graph_curve.h"

namespace vexa::ui {
class Grid;
}

namespace vxkmodel {

class Delimiters;
class GraphOptionsEntries;
class RecordReader;
class RecordWriter;

namespace errors {
inline constexpr ErrorCode PaperTooSmall = -4008;
inline constexpr ErrorCode ChartAddinNotLoaded = -4105;
inline constexpr ErrorCode ChartNotCreated = -4803;
inline constexpr ErrorCode NoCurvesToGraph = -4804;
inline constexpr ErrorCode InvalidGraphType = 4805;
}  // namespace errors

enum DelimitersDisplayMode : int32_t { kDelimitersOff = 0, kDelimitersLines = 1, kDelimitersShaded = 2 };

// "Values in Thousands" ... of the scale-factor modes 0 (none) to 7; the exponents 0, free, 3, -3, 6, -6, 9, -9.
int ScaleFactorExponent(int32_t mode);
// "none", "custom", "thousands", "thousandths", ... (lower case), and back: a text that is none of them is
// the custom mode (its number the exponent).
std::string ScaleFactorText(int32_t mode);
int32_t TextToScaleFactor(const std::string& text);

// The states of the frame's graph tools for the active graph.
struct GraphToolStates {
  int32_t graphTypeSelection = 0;  // -1 when the list is disabled
  bool graphTypeEnabled = false;
  bool curveStyleToolsEnabled = false;  // "mnuGraph_DensityArea", "mnuGraph_CumAscLine", "mnuGraph_CumAscArea"
  bool formatEnabled = true;            // "mnuGraph_FormatGraph", "mnuGraph_Type", "mnuGraph_GraphInExcel"
};

// What a graph needs of the window that owns it. Every member has a harmless default.
// The spin buttons beside the delimiter bar (pixels): their width, and their distance from the plot.
inline constexpr int kSpinButtonWidth = 16, kSpinButtonGap = 2;

class GraphOwner {
 public:
  virtual ~GraphOwner() = default;
  // The spin buttons beside the delimiter bar, whose box is given in view units (hidden when not visible).
  virtual void SetDelimiterSpinButtonPositions(bool /*visible*/, double, double, double, double) {}
  virtual void ShowAutoscaleButton(bool /*visible*/) {}
  // The control's picture changed: the view shows it again.
  virtual void GraphRedrawn() {}
  virtual void ConfigureGraphTools(const GraphToolStates&) {}
  // After the Graph Format dialog: the window's statistics and graph again.
  virtual void UpdateDisplay() {}
  virtual void SetDirt() {}
  // The data kind of the fit tab's last fit (2 cumulative curve data).
  virtual int32_t FitInputDataType() const { return 0; }
  // True (and the user told) while the program is busy.
  virtual bool BusyDoingSomething() { return false; }
  // The graph's own window in front.
  virtual void BringToFront() {}
  // The spreadsheet's window in front, restored when minimised.
  virtual void BringSpreadsheetForward() {}
  // The west-east sizing pointer over a delimiter, else the default pointer.
  virtual void SetSizingPointer(bool /*sizing*/) {}
  // The right button released over the graph: the pop-up menu "mnuGraphPopup".
  virtual void ShowGraphPopupMenu() {}
  // A key state: the left mouse button and the Ctrl key.
  virtual bool LeftButtonDown() const { return false; }
  virtual bool ControlKeyDown() const { return false; }
  // The spreadsheet's application object; null without a spreadsheet.
  virtual std::shared_ptr<vexa::automation::Dispatch> Spreadsheet() { return nullptr; }
  // The add-in workbook, whose macro "LoadCorvGraphAddIn" loads the chart add-in and answers its name.
  virtual std::string AddinWorkbookName() const { return {}; }
  // Shows the Graph Format dialog on the entries: false for Cancel. Without a form the dialog is cancelled.
  virtual bool ShowGraphOptionsDialog(GraphOptionsEntries&) { return false; }
  // The "Delimiter Defaults" dialog: -4003 for Cancel (so without a form), else the code of writing them.
  virtual ErrorCode ShowDelimiterDefaultsDialog() { return -4003; }
  // The printer's PDF file; empty for a cancelled printer dialog.
  virtual std::filesystem::path ChoosePrinterFile() { return {}; }
};

class GraphDefinition {
 public:
  GraphDefinition();
  ~GraphDefinition();
  GraphDefinition(const GraphDefinition&) = delete;
  GraphDefinition& operator=(const GraphDefinition&) = delete;

  // A new definition on a control of the given size (pixels): from the file's graph block, else from the
  // defaults file of its kind, else the built-in defaults. 0 or the first error (it never draws then).
  ErrorCode Init(GraphOwner& parent, int32_t graphType, vexa::ui::Grid* statsGrid, int firstDelimiterRow,
                 RecordReader* file, int pixelWidth = 600, int pixelHeight = 400);
  void Terminate();

  bool CurveTypeIsAuto = true;
  bool HistogramBinsIsAuto = true;
  int16_t HistogramBins = 0;
  bool HistogramMaximumIsAuto = true;
  double HistogramMaximum = 1;
  bool HistogramMinimumIsAuto = true;
  double HistogramMinimum = 0;
  bool XAxisIsAuto = true;
  double XAxisMin = 0, XAxisMax = 1;
  int16_t XAxisTicks = 11;
  bool XAxisTicksIsAuto = true;
  int32_t XAxisScaleFactorMode = 0;
  int16_t XAxisNumericScaleFactor = 0;
  bool XAxisShowScaleFactorLabel = true;
  bool XAxisDisplayGrid = false;
  bool YAxisIsAuto = true;
  double YAxisMin = 0, YAxisMax = 1;
  bool YAxisTicksIsAuto = true;
  int16_t YAxisTicks = 11;
  int32_t YAxisScaleFactorMode = 0;
  int16_t YAxisNumericScaleFactor = 0;
  bool YAxisShowScaleFactorLabel = true;
  bool YAxisDisplayGrid = false;
  int16_t ForegroundColor = 0;
  int16_t BackgroundColor = 15;
  bool MainTitleIsAuto = true;
  std::string MainTitle;
  int16_t MainTitleFontStyle = 0;
  std::string XAxisTitle, YAxisTitle;
  int16_t AxisTitleFontStyle = 0;
  bool DisplayLegend = false;
  bool DisplayMean = false;
  int32_t DelimitersDisplayMode = kDelimitersLines;
  int16_t DelimiterShadingColor = 7;

  vxkmodel::Delimiters& Delimiters() { return *delimiters_; }
  int32_t GraphType() const { return graphType_; }
  int NumCurves() const { return numCurves_; }
  // 1-based.
  GraphCurve& Curves(int index) { return curves_.at(static_cast<std::size_t>(index - 1)); }
  GraphOwner& Parent() { return *parent_; }
  vexa::charts::GraphControl& GraphControl() { return *control_; }
  vexa::charts::ClippedDrawing& Canvas() { return *canvas_; }
  bool Redraw() const { return redraw_; }
  void SetRedraw(bool redraw);
  int32_t CurveType() const { return curveType_; }
  void SetCurveType(int32_t curveType);
  const std::array<int, 2>& DrawOrder() const { return drawOrder_; }

  ErrorCode UpdateGraph(bool resetCurveStatus);
  // The control draws its frame again and the definition its curves and delimiters over it, from the points
  // and axes of the last update.
  void Repaint();
  // Data values to view units of the last paint; the not-available value passes unchanged.
  double DataXToGSX(double x) const;
  double DataYToGSY(double y) const;
  double GSXToDataX(double gsX) const;
  double PixelsPerGSUnit() const;
  double PixelsPerXDataUnit() const;
  double ApplyAxisScaleFactor(int axis, double value) const;
  // The plot box of the last paint, in view units.
  double PlotLeft() const { return plotLeft_; }
  double PlotRight() const { return plotRight_; }
  double PlotLower() const { return plotLower_; }
  double PlotUpper() const { return plotUpper_; }
  double ViewXExtent() const { return viewX_; }
  double ViewYExtent() const { return viewY_; }

  // -4009 busy, -4003 cancelled, else the code of saving the defaults.
  ErrorCode ShowDialog();
  // The states of the frame's graph tools while this graph is the active one.
  GraphToolStates ToolStates() const;
  // Hands the states to the owner and tells the tools listener that they may have changed.
  void ConfigureInterfaceElements();
  // What the frame offers every graph: told whenever a graph's tool states may have changed (it shows those of
  // the active graph), the graph pop-up menu for a graph whose window has none of its own, and the spreadsheet
  // (with the add-in workbook's name) for Graph in Excel of a graph whose window names none, and the spreadsheet's
  // window brought forward for the chart.
  struct FrameHooks {
    std::function<void()> toolsChanged, showPopupMenu;
    std::function<std::shared_ptr<vexa::automation::Dispatch>()> spreadsheet;
    std::function<std::string()> addinWorkbookName;
    std::function<void()> bringSpreadsheetForward;
  };
  static void SetFrameHooks(FrameHooks hooks);
  static const FrameHooks& Frame();
  // Prints the graph to the printer's PDF file: -4003 when the printer dialog was cancelled.
  ErrorCode PrintGraph();
  ErrorCode GraphInExcel();
  // The frame's graph commands ("mnuGraph_GraphType" with its list entry, "mnuGraph_DensityArea", ...); false
  // for a command that is not one of the graph's.
  bool Command(const std::string& tool, int listEntry = 0);

  // The control's new size (pixels): a new control of that size, drawn again.
  void RedrawControl(int pixelWidth, int pixelHeight);
  // Mouse events of the control: kind 0 down, 1 move, 2 up; button 1 left, 2 right; x, y in pixels.
  void MouseEvent(int kind, int button, double x, double y);
  void Paint();
  ErrorCode WriteToFile(RecordWriter& file) const;
  ErrorCode ReadFromFile(RecordReader& file, vexa::ui::Grid* statsGrid, int firstDelimiterRow);
  void SetDefaults();
  int32_t DefaultCurveType() const;
  std::string DefaultsFileName() const;
  ErrorCode SaveAsDefaults() const;
  std::string MainTitleText() const;
  void ComputeDrawOrder();
  void SetUpAxis(int axis);
  void ChooseScaleFactor(int axis, double max, double min, int ticks, int32_t& mode, int16_t& factor) const;
  void DrawMeanMarkers();
  void FillOptionsDialog(GraphOptionsEntries& entries) const;
  // Stores the entries; true when "Save as Default" was checked.
  bool ReadOptionsDialog(const GraphOptionsEntries& entries);

 private:
  // The room beside the plot that the delimiters' spin buttons and probabilities take.
  void KeepRoomForDelimiters();
  void RecordGeometry();

  GraphOwner* parent_ = nullptr;
  std::unique_ptr<vexa::charts::GraphControl> control_;
  std::unique_ptr<vexa::charts::ClippedDrawing> canvas_;
  std::unique_ptr<vxkmodel::Delimiters> delimiters_;
  int32_t graphType_ = kComparisonGraph;
  int numCurves_ = 2;
  std::array<GraphCurve, 2> curves_;
  std::array<int, 2> drawOrder_{1, 2};
  bool redraw_ = false;
  int32_t curveType_ = kCurveDensity;
  double drawnXMin_ = 0, drawnXMax_ = 1, drawnYMin_ = 0, drawnYMax_ = 1;
  double plotLeft_ = 0, plotRight_ = 1, plotLower_ = 0, plotUpper_ = 1;
  double viewX_ = 1, viewY_ = 1;
};

}  // namespace vxkmodel
