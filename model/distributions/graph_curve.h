// One curve of a model-program graph: where its values come from (a distribution, a fit tab's data, a fit,
// the fit's difference from the data, or its P-P or Q-Q plot), how it looks, the points the fitting library
// computes for it, and how those points are drawn in one of the fifteen draw kinds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <tailrix.h>

#include "error_codes.h"

namespace vxkmodel {

class Distribution;
class GraphChartData;
class GraphDefinition;
class RecordReader;
class RecordWriter;
class fitResult;

enum GraphType : int32_t {
  kComparisonGraph = 0, kDifferenceGraph = 1, kPPGraph = 2, kQQGraph = 3, kDistributionGraph = 4
};
enum CurveType : int32_t { kCurveDensity = 0, kCurveCumulativeAscending = 1, kCurveCumulativeDescending = 2 };
enum SourceType : int32_t {
  kSourceFunction = 0, kSourceInputData = 1, kSourceFitResults = 2, kSourceFitDifference = 3, kSourcePPResult = 4,
  kSourceQQResult = 5, kSourceNone = 6
};
enum CurveStyle : int32_t { kStylePoints = 0, kStyleLine = 1, kStyleBars = 2, kStyleSolid = 3 };

namespace errors {
inline constexpr ErrorCode BlankCurve = -4800;
inline constexpr ErrorCode InvalidHistogramRange = -4801;
inline constexpr ErrorCode InvalidCurveSource = -4802;
}  // namespace errors

// "Function", "Input Data", ... "None"; empty outside 0 to 6.
std::string SourceTypeText(int32_t source);
// "Points", "Line", "Bars", "Solid"; TextToCurveStyle gives -1 for another text (case ignored).
std::string CurveStyleText(int32_t style);
int32_t TextToCurveStyle(const std::string& text);

// What the owning window tells a curve about its source. The distribution stays the window's; the curve shares
// the fit, which a new run of its tab may drop while the curve still draws it.
struct GraphCurveInfo {
  int32_t SourceType = kSourceNone;
  Distribution* Dist = nullptr;       // source 0
  std::shared_ptr<fitResult> FitResult;  // sources 2 to 5
  int32_t InputHandle = 0;            // the fitting library's data set (of the fit tab, or of the fit)
  int16_t Status = 0;                 // 0 when the source is usable
};

// The two line codes of a line style; false for a style outside 0 to 8.
bool LineCodes(int16_t lineStyle, bool singleLine, int& first, int& second);

class GraphCurve {
 public:
  // Keeps the three, the status "no source yet", then the defaults (no file) or the curve record.
  ErrorCode Init(GraphDefinition& parent, int curveIndex, int32_t graphType, RecordReader* file);

  int32_t CurveStyle = kStyleLine;
  int16_t Color = 0;
  int16_t PointStyle = 9;
  int16_t LineStyle = 5;
  int16_t FillPattern = 0;
  int32_t CurveOptions = 0;
  double BarSqueezeFraction = 1;
  double DiscreteLineOffset = 0;
  ErrorCode Status = errors::BlankCurve;

  int32_t SourceType() const { return info_.SourceType; }
  // The data's kind (0 samples, 1 density, 2 cumulative curve); throws the code -4802 for a curve without data.
  int32_t InputDataType() const;
  bool IsDiscrete() const;
  std::string TitleText() const;
  std::string LegendText() const;
  std::string AtVexaFunction() const;
  double roundingScale() const;
  double PToX(double p) const;
  double XToP(double x) const;

  ErrorCode DefaultGraphDomain(double& minX, double& maxX) const;
  ErrorCode DefaultGraphRange(double& minY, double& maxY) const;
  ErrorCode DefaultDomainAndRangeForQQPlot(double& min, double& max) const;
  void ConstructDrawing();
  bool Draw();
  // Column `seriesIndex` (from 1) of the chart's series, and the curve's points.
  ErrorCode GraphInExcel(GraphChartData& chart, int seriesIndex) const;

  void SetCurveInfo(const GraphCurveInfo& info) { info_ = info; }
  const GraphCurveInfo& GetCurveInfo() const { return info_; }
  int32_t DrawKind() const { return points_.drawingStyle; }
  bool IsHistogram() const { return histogram_; }
  const GraphPointRecord& Points() const { return points_; }
  ErrorCode PrepareDrawing();
  int32_t ComputeDrawKind() const;
  DistStatsRecord GetStats() const;
  bool DifferenceAt(double x, double& inputY, double& fitY) const;
  double PInputToPFit(double x) const;
  double PFitToPInput(double y) const;
  double QInputToQFit(double x) const;
  double QFitToQInput(double y) const;

  void SetDefaults();
  ErrorCode ReadFromFile(RecordReader& file);
  void WriteToFile(RecordWriter& file) const;

 private:
  int32_t DistributionHandle() const;
  Distribution* SourceDistribution() const;
  bool DrawPoints();
  bool DrawHistogramBars();
  bool DrawSteps();
  bool DrawDiscreteBars(bool outlined);
  bool DrawLine();
  bool DrawArea();
  bool DrawHistogramOutline(bool filled);
  bool DrawCumulativeSteps(bool filled);
  bool DrawDiscreteLines();
  // Point i (from 1) in view units.
  double ViewX(int i) const;
  double ViewY(int i) const;

  GraphDefinition* parent_ = nullptr;
  int curveIndex_ = 1;
  int32_t graphType_ = kComparisonGraph;
  GraphCurveInfo info_;
  GraphPointRecord points_{};
  bool histogram_ = false;
};

}  // namespace vxkmodel
