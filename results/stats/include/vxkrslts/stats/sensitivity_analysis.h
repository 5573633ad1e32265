// Sensitivity analysis: for every output and simulation, a stepwise regression of the output on the inputs
// (standardised coefficients and R-squared) and the rank correlation of the output with each input, written
// into the sensitivity window's grid (one row per input, a regression and a correlation column per output and
// simulation, a hidden last column with each row's input), and the ranking of the rows for one output, from
// which the tornado graph, the graph windows' "Sens." page and the graph commands take their data.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vxkrslts/result_records.h"
#include "vxkrslts/stats/number_text.h"
#include "vxkrslts/stats/text_grid.h"

namespace vxkrslts {

// The engine's sensitivity exports; simulations, outputs and inputs (the kept inputs) count from 0.
class SensitivityEngine {
 public:
  virtual ~SensitivityEngine() = default;
  // The number of inputs a regression takes: the configured maximum, at most the inputs kept.
  virtual int32_t inputsUsed() = 0;
  // Stepwise regression of the output on the `count` inputs most correlated with it: `order` the inputs by
  // standardised coefficient, `coefficients` those coefficients; the engine's status (0 done).
  virtual int16_t stepwiseRegression(int32_t simulation, int32_t output, int32_t count, int32_t* order,
                                     double* coefficients, double* rSquared) = 0;
  // Rank correlation of the output with each of `count` inputs; the engine's status.
  virtual int16_t rankCorrelations(int32_t simulation, int32_t output, int32_t count, const int32_t* inputs,
                                   double* coefficients) = 0;
};

// One bar of the tornado data: an input and its value split into its positive and negative part.
struct SensitivityBar {
  float barLength = 0;   // the absolute value
  int32_t inputIndex = 0;  // input record, from 1
  int16_t barUsed = 0;
  float positivePart = 0, negativePart = 0;
};

// What the grids' texts depend on besides the records.
struct AnalysisShape {
  int32_t simulations = 1;
  bool severalSheets = false, severalWorkbooks = false;
  bool developerKit = false;
};

inline constexpr char kCantCalc[] = "Can't Calc!";

// The least absolute rank correlation that is significant at the 5 % level (two-sided t test with pairs - 2
// degrees of freedom) over `pairs` pairs of values; above 1, so that no correlation passes, below three pairs.
double CorrelationSignificanceLevel(int32_t pairs);

class SensitivityAnalysis {
 public:
  explicit SensitivityAnalysis(const NumberTexts& texts) : texts_(texts) {}

  // Clears the grid and lays it out for the records: headings, 2 x outputs x simulations + 4 columns, no
  // rows; the output list of one entry per output and simulation.
  void FormatSensitivityGrid(const ResultLists& lists, const AnalysisShape& shape);
  // Computes the sensitivities of sensOutputRequest (-1 all outputs, k output k) in every simulation into the
  // grid and the tornado data. A quiet pass leaves every output's done flag as it is; `progress` hears the share
  // of the outputs passed. After a failed regression the rows keep the inputs' record order, the regression
  // cells read "Can't Calc!" and the correlations are those of the inputs in that order.
  void CalcSensitivities(ResultLists& lists, SensitivityEngine& engine, const AnalysisShape& shape, bool quiet,
                         const std::function<void(double)>& progress = {});
  // Orders the input rows by the absolute value of the output list entry's (from 0) measure, largest first,
  // equal values keeping their order, and rebuilds the tornado data, the ranked inputs and the corner heading.
  // `bothShown`: the window is visible showing both measures, so that inputs outside the regression come in
  // correlation order. Only significant inputs keep their rank heading and make a tornado bar: those the stepwise
  // regression took in, or whose correlation reaches the 5 % level over `samplePairs`. False when the entry's
  // output has no sensitivities yet.
  bool ShowSensitivityRanking(const ResultLists& lists, int32_t entry, const AnalysisShape& shape, bool bothShown);
  // Shows the value columns of display mode 1 regression, 2 correlation, 3 both; the last column stays hidden.
  void SetSensitivityColumns(int16_t mode);
  // Column widths (characters) from the contents.
  void FitSensitivityColumns(bool developerKit);

  // The output (from 1) and simulation (from 1) of an output list entry (from 0).
  static int32_t EntryOutput(int32_t entry, int32_t simulations);
  // The value as the grid shows it: a regression rounded to 3 decimals, a correlation also with "+" when
  // positive.
  std::string regressionText(double value) const;
  std::string correlationText(double value) const;
  // A value cell read back: "Can't Calc!" and anything that is no number count as 0.
  double cellValue(const std::string& text) const;
  // Whether a value of the measure (a regression, else a correlation) counts as significant.
  bool significant(double value, bool correlation) const;
  // Whether any input is significant for the output list entry (from 0) by either measure.
  bool anySignificant(int32_t entry) const;
  // The entry's (from 0) note: when no input is significant by either measure, that no collected input explains
  // its output and why; otherwise the rule of significance. Empty before the entry is computed.
  std::string significanceNote(const ResultLists& lists, int32_t entry) const;

  TextGrid grid;
  std::vector<std::string> outputList;
  int32_t selectedEntry = 0;
  int16_t sensDisplayMode = 1;   // 1 regression, 2 correlation, 3 both
  int16_t sensGraphMeasure = 0;  // the tornado data's measure: 1 regression, 2 correlation (0 not chosen)
  int32_t sensOutputRequest = -1;
  std::vector<SensitivityBar> tornadoBars;  // 1 to n in bar order: entry n the first rank
  std::vector<int32_t> rankedInputs;        // 1 to rankedInputCount, the input of each tornado bar
  int32_t rankedInputCount = 0;
  bool sensSignificant = false;
  int32_t significantInputs = 0;  // by the last ranking
  int32_t samplePairs = 0;        // the iterations that the correlations were computed over
  int32_t sensInputCount = 0;
  int32_t inputsUsed = 0;  // by the last regression

 private:
  void setBar(int32_t k, double value, int32_t input);

  const NumberTexts& texts_;
  int32_t simulations_ = 1;  // of the grid's layout
};

}  // namespace vxkrslts
