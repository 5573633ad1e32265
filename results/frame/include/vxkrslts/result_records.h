// The result records of the results program: one per output, input and input function of the results on
// show, the run settings and the display defaults of new graphs. The frame builds the output and input
// records from the engine's model description at every run start; the statistics, graphs, windows and the
// results files fill and read the rest. Lists are indexed from 1; element 0 exists and stays empty.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vxkrslts {

// The two percentages of the summary list's target columns for one simulation (0 and 0: not yet set).
struct ListTargetPair {
  double lowPercent = 0;
  double highPercent = 0;
};

inline constexpr int kTargetCount = 11;  // targets 0 to 10

struct OutputResultRecord {
  std::string Cell;         // address without "$"
  std::string Description;  // from results files; empty when built from the engine
  std::string WorkbookName;
  std::string unusedText;     // kept in results files
  std::string Name;           // an output alone in its range: range name, "/ " and its own name
  int32_t projectNumber = 0;  // kept for results files
  int16_t RangeNumber = 0;    // 1 to OutputRangeCount; 0 outside any range
  float FilterMinimum = 0;
  float FilterMaximum = 0;
  int16_t FilterType = 0;                              // 0 none, +-1 standard, +-2 iteration filter
  std::vector<float> SimMinimum, SimMaximum, SimMean;  // 1 to Simulations (element 0 unused)
  int32_t ValueCount = 0;
  std::array<std::string, 4> ScenarioText;  // scenarios 1 to 3; index 0 holds nothing
  std::array<double, kTargetCount> TargetValue{};
  std::array<float, kTargetCount> TargetPercent{};
  std::array<int16_t, kTargetCount> TargetKind{};
  std::string otherText;  // kept in results files
  int16_t ValueFlag = 0;
  int16_t isDate = 0;                    // never set from a run; read by the tree, statistics and graphs
  std::string RangeName;                 // empty outside any range
  std::string taskName;                  // never filled from a run
  std::vector<ListTargetPair> SimPairs;  // 1 to Simulations (element 0 unused)
  std::string SheetName;
  int32_t PositionInRange = 1;  // from 1; 1 outside any range
  int16_t sensCurrent = 0;      // -1: sensitivities computed for the current results
  int16_t statsNeeded = 0;      // -1: an open window needs this output's statistics
  int32_t unusedNumber = 0;
};

struct InputResultRecord {
  std::string FunctionText;  // the distribution function as written in the cell formula
  std::string Cell;          // address without "$"
  std::string dateFlagText;  // kept in results files
  std::string WorkbookName;
  int32_t unusedNumber = 0;
  std::string Name;
  float FilterMinimum = 0;
  float FilterMaximum = 0;
  int16_t FilterType = 0;
  std::vector<float> SimMinimum, SimMaximum, SimMean;  // 1 to Simulations
  int32_t ValueCount = 0;
  std::array<double, kTargetCount> TargetValue{};
  std::array<float, kTargetCount> TargetPercent{};
  std::array<int16_t, kTargetCount> TargetKind{};
  int16_t colourRow = 0;        // kept in the window-state block of results files
  int32_t windowStateLong = 0;  // likewise
  int16_t isDate = 0;
  int32_t samplePlacingErrors = 0;
  std::string taskName;                  // never filled from a run
  std::string projectFunction;           // never filled from a run
  int16_t isResource = 0;                // never filled from a run
  std::vector<ListTargetPair> SimPairs;  // 1 to Simulations
  std::string SheetName;
  int16_t statsNeeded = 0;
};

// An input function as results files describe it; filled only by the results-file readers.
struct InputFunctionRecord {
  std::string functionText;  // the function's formula text, e.g. "VexaNormal(10,2)"
  int16_t cellCount = 0;
  std::array<std::string, 25> cellTexts;
  std::array<int16_t, 25> cellFlags{};
  float theoMin = 0, theoMean = 0, theoMax = 0;
  std::string inputCell;  // address of the input's cell
  std::string projectField3;
  int16_t occurrenceCount = 0;
  std::string workbookFile;  // "[Book]Sheet": the input's address is workbookFile + "!" + inputCell
  std::string projectFile;
  std::string formulaText;  // the cell's formula
  std::string inputName;
  int16_t functionMode = 0;  // not 0: the input is locked
  std::string correlationText;
  std::array<int16_t, 2> correlationFlags{};  // correlation-matrix index (0 none); offset of later occurrences
  int16_t stateFlag = 0;
  std::array<std::string, 2> stateTexts;
  std::string parsedFunction;
  std::string projectField7;
  int16_t isChecked = 0;
};

struct RunSettings {
  int32_t Simulations = 1;
  int32_t Iterations = 100;
  int16_t SamplingType = 1;  // 1 Monte Carlo, 2 Latin Hypercube
  int16_t Seed = 0;
  int16_t RecalcMode = 1;  // 1 expected value, 2 Monte Carlo, 3 true expected value
  int16_t PauseOnError = 0;
  int16_t UpdateDisplay = 0;
  int16_t RunMacro = 0;
  std::string MacroName;
  int16_t MacroTiming = 0;  // 1 before, 2 after recalculation, 3 before, 4 after the simulation
  int16_t AllowMultitask = 0;
  int16_t CollectInputSamples = 1;
  int16_t monitorConvergence = 1;
  int16_t convergenceInterval = 100;
  int16_t autoStop = 0;  // check state: 1 checked
  float convergencePercent = 1;
  int16_t runWord = 1;  // kept in results files
};

// The defaults of new graphs and the scenario texts (the file VXKRSLTS.DEF holds most of them).
struct DisplayDefaults {
  std::string ScenarioText1 = ">75%", ScenarioText2 = "<25%", ScenarioText3 = ">90%";
  int16_t DefaultBins = 20;
  int16_t DefaultGraphType = 0;
  int16_t DefaultHistogramStyle = 1;
  int16_t reserved1 = 0;
  int16_t DefaultCumulativeStyle = 0;
  std::array<int32_t, 5> GraphColour = {15, 0, 15, 4, 15};  // GraphColour1 to GraphColour5
  int32_t GraphColour6 = 7;
  std::array<int32_t, 15> OverlayColours = {1, 2, 0, 3, 5, 6, 10, 11, 12, 13, 14, 15, 1, 2, 0};
  int16_t DefaultXTicks = 6, DefaultYTicks = 5;
  int16_t SummaryInnerUpper = 1, SummaryInnerLower = 1, SummaryInnerKind = 2;
  int16_t SummaryOuterUpper = 95, SummaryOuterLower = 5, SummaryOuterKind = 1;
  int16_t TornadoSetting1 = 1, TornadoSetting2 = 1;
  float reserved2 = 2.0F;
  float DelimiterLeftPercent = 5, DelimiterRightPercent = 95;
  int16_t ShowMeans = -1;
  int16_t DelimiterDisplay = 1;
  float DelimiterValueStep = 10, DelimiterPercentStep = 1;
  int16_t DelimiterStepMode = 1;
  float DelimiterValueStep2 = 10;
  int16_t AutoBins = -1, AutoScaleX = -1, AutoScaleY = -1, AutoMinimum = -1, AutoMaximum = -1;
  int16_t MainTitleFontStyle = 0, AxisTitleFontStyle = 0;
  int16_t AutoMainTitle = -1;
  int16_t ShowYScaleLabel = -1, ShowXScaleLabel = -1;
  int16_t GridLinesY = 0, GridLinesX = 0;
  int16_t reserved3 = 1;
  std::string MainTitle, XAxisTitle, YAxisTitle;
  int16_t SensitivityGraphType = 3;
  // The fixed scales and histogram limits saved as defaults, kept for the session only: the file has no fields
  // for them. A new graph takes a fixed X scale (its power, minimum and maximum), Y range (with the power its
  // values are shown in) or histogram limit only while the defaults hold one.
  float XScalePower = 0, XMin = 0, XMax = 0, YMin = 0, YMax = 0;
  int16_t YScalePower = 0;
  std::optional<float> HistogramMin, HistogramMax;
};

}  // namespace vxkrslts

namespace vxkrslts {

inline constexpr int kReportWindowKinds = 5;  // summary, detailed, data, sensitivity, scenarios

// The outputs and inputs of the results on show, with what the model reader notes about them.
struct ResultLists {
  std::vector<OutputResultRecord> outputs = std::vector<OutputResultRecord>(1);  // 1 to OutputCount
  std::vector<InputResultRecord> inputs = std::vector<InputResultRecord>(1);     // 1 to InputCount
  std::vector<InputFunctionRecord> inputFunctions = std::vector<InputFunctionRecord>(1);
  int32_t OutputCount = 0;
  int32_t InputCount = 0;
  int16_t OutputRangeCount = 0;
  // Per range number (from 1) the indexes of its outputs, each followed by "#": "3#4#5#".
  std::vector<std::string> RangeMemberLists = std::vector<std::string>(1);
  int16_t SeveralSheets = 0;     // -1: the variables lie on more than one sheet
  int16_t SeveralWorkbooks = 0;  // -1: ... in more than one workbook
  std::string ResultsDocumentName;
  // Per report window kind, per output (0 to OutputCount): whether the window shows current values.
  std::vector<std::vector<int16_t>> OutputUpdateFlags;
};

}  // namespace vxkrslts
