// Scenario analysis: for each output (and simulation) and each of its three scenario definitions (">75%",
// "<10", ">=90%" ...), the iterations whose output lies in the scenario's range, and per input the median of
// the input over them, where that median lies in the input's whole distribution and how far it is from the
// input's median in standard deviations; an input further than 0.5 is significant for the scenario. The
// results go into the scenario window's grid: a definition row, one row per input, nine columns per entry.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vxkrslts/result_records.h"
#include "vxkrslts/stats/number_text.h"
#include "vxkrslts/stats/sensitivity_analysis.h"
#include "vxkrslts/stats/text_grid.h"

namespace vxkrslts {

// The engine's exports for scenarios; simulations, outputs and inputs (the kept inputs) count from 0.
class ScenarioEngine {
 public:
  virtual ~ScenarioEngine() = default;
  // The output's value at a probability (0 its minimum, 1 its maximum); false when it has none.
  virtual bool outputValueAt(int32_t simulation, int32_t output, double probability, double& value) = 0;
  // For scenario r of k (lows[r] <= output <= highs[r]) and kept input j, at j x k + r: the distance of the
  // scenario median from the median in standard deviations, the scenario median and its percentile (0 to 1);
  // 3E+38 where undefined. The engine's status.
  virtual int16_t findSignificance(int32_t simulation, int32_t output, int32_t k, const double* lows,
                                   const double* highs, double* distances, double* medians, double* percentiles) = 0;
};

// The output range of a scenario definition: ">" from the bound up to the output's maximum, "<" from the
// minimum up to the bound, both ends included; the bound is a value, or a percentile when the text ends in
// "%". Nullopt for an empty text or one that is no scenario (no leading ">" or "<", no number after it).
std::optional<std::pair<double, double>> ScenarioRange(const std::string& text, double minimum, double maximum,
                                                       const std::function<double(double)>& valueAtProbability,
                                                       const NumberTexts& texts);
// Whether an entry typed into the definition row starts as a scenario must (">", "<", ">=", "<=").
bool ValidScenarioEntry(const std::string& text);
// The warning for an entry that does not.
std::string InvalidScenarioMessage(const std::string& text);

inline constexpr char kNotSignificant[] = "--";

class ScenarioAnalysis {
 public:
  explicit ScenarioAnalysis(const NumberTexts& texts) : texts_(texts) {}

  // Lays the grid out and fills every scenario of every output entry.
  void CalcScenarios(const ResultLists& lists, ScenarioEngine& engine, const AnalysisShape& shape,
                     const std::function<void(double)>& progress = {});
  // Shows the value columns of display mode 1 actual medians, 2 percentiles, 3 ratios, 4 all.
  void SetScenarioColumns(int16_t mode);
  void FitScenarioColumns(const AnalysisShape& shape);
  // An entry typed into the definition row at column `col`: stored as the scenario of the column's output
  // (so every simulation of it uses it). The warning's text when it is no scenario (the definition stays);
  // empty when it was taken or the text was empty. `taken` tells which.
  std::string updateScenarioResults(ResultLists& lists, const std::string& text, int32_t col, int32_t simulations,
                                    bool& taken);

  // The output (from 1) and scenario (1 to 3) of a value column (from 3).
  static int32_t ColumnOutput(int32_t col, int32_t simulations);
  static int32_t ColumnScenario(int32_t col);

  TextGrid grid;
  int16_t scenDisplayMode = 2;

 private:
  const NumberTexts& texts_;
};

// The display-mode list of the scenario window: its items in list order and the mode of each.
inline constexpr const char* kScenarioModeItems[] = {"Percentile Medians", "Actual Medians",
                                                     "Ratios: Median to Std Deviation",
                                                     "All - Percentiles, Actuals and Ratios"};
inline constexpr int16_t kScenarioModeOfItem[] = {2, 1, 3, 4};

}  // namespace vxkrslts
