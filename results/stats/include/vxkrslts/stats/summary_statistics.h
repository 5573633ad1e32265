// The statistics of every output and input in each simulation on display, as the engine computes them
// from the stored samples: the moments, mode, the values at 5 % to 95 % and the summary list's two
// targets. The pass keeps each simulation's minimum, maximum and mean and the filtered count in the
// records and gives the summary list's rows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vxk/sample_statistics.h"
#include "vxkrslts/result_records.h"
#include "vxkrslts/stats/number_text.h"

namespace vxkrslts {

inline constexpr int kPercentileCount = 19;  // at 0.05, 0.10, ... 0.95

// The engine's statistics calls; kind 1 outputs, 0 inputs; simulation and index from 0. False on failure.
class StatisticsEngine {
 public:
  virtual ~StatisticsEngine() = default;
  virtual bool statistics(int32_t kind, int32_t simulation, int32_t index, SampleStatistics& statistics, double& mode,
                          const std::array<double, kPercentileCount>& probabilities,
                          std::array<double, kPercentileCount>& values) = 0;
  virtual bool valueAt(int32_t kind, int32_t simulation, int32_t index, double probability, double& value) = 0;
  // statistics(), and the values at a list pair's two probabilities as valueAt() gives them (each left as it is
  // where valueAt fails). An engine that can answers them all from one reading of the sample: a live update
  // asks this of every variable. Without moments an engine may leave standard deviation, variance, skewness
  // and kurtosis out (at the error marker).
  virtual bool statisticsAndPair(int32_t kind, int32_t simulation, int32_t index, SampleStatistics& statistics,
                                 double& mode, const std::array<double, kPercentileCount>& probabilities,
                                 std::array<double, kPercentileCount>& values, const std::array<double, 2>& pair,
                                 std::array<double, 2>& pairValues, bool moments);
  // The fraction (0 to 1) of the values at or below `value`.
  virtual bool probabilityAt(int32_t kind, int32_t simulation, int32_t index, double value, double& probability) = 0;
};

struct StatisticsPassSettings {
  int32_t simulationCount = 1;
  int32_t iterationCount = 0;  // per simulation
  int32_t graphSetupSim = 1;   // the simulation listed outside the by-simulation layout
  bool listBySimulation = false;
  bool inputsKept = false;
  // False for a partial pass: only the variables whose statsNeeded is set reach the engine (a live update of
  // the graphs' variables); the others keep the entries of the pass before.
  bool recalcAll = true;
  // False: a variable whose statsNeeded is clear gets no moments (a live update of windows that show none).
  bool momentsForAll = true;
  // True while filters are applied: a variable without a value in the engine's answer then had all its values
  // filtered out, rather than none kept by the engine.
  bool filtersOn = false;
  double defaultLowPercent = 5, defaultHighPercent = 95;  // the delimiter defaults
  // Told the share of the variables done (0 to 1) after each variable, when set.
  std::function<void(double)> progress = {};
};

// One variable in one simulation: a summary row and a detailed column.
struct StatisticsTarget {
  double value = 0;
  float percent = 0;  // a share, 0 to 1
};

struct VariableStatistics {
  bool isInput = false;
  int32_t variable = 0;    // from 1 within the outputs or the inputs
  int32_t simulation = 1;  // from 1
  SampleStatistics statistics{};
  double mode = 0;
  std::array<double, kPercentileCount> percentiles{};
  double x1 = 0, x2 = 0;  // values at the list targets' percentages
  bool computed = true;   // false: a partial pass left it as the pass before had it
  bool moments = true;    // false: standard deviation, variance, skewness and kurtosis were not computed
  // False when the engine has not got the variable's values (results read from a file by a program that has
  // not got the run's data): the entry has no figures, and its row and column show none.
  bool hasValues = true;
  // The detailed grid's targets 1 to 10 in this simulation: the half the user gave and the other half the
  // engine gives for this simulation's values (a record holds one target for all its simulations).
  std::array<StatisticsTarget, kTargetCount> targets{};
};

// Values are kept as single-precision numbers, about seven significant digits: an output whose spread is
// below about 1E-7 of its level keeps one value for every iteration. The note the summary window shows for
// the outputs of `statistics` whose values of more than one iteration are all one number other than 0; empty
// when there is none.
std::string OneValueNote(const std::vector<VariableStatistics>& statistics, const ResultLists& lists);

// The probabilities of the percentile rows.
std::array<double, kPercentileCount> PercentileProbabilities();

// Outputs first, then inputs when their samples are kept; in the by-simulation layout with several
// simulations every variable in every simulation (simulations innermost), else in graphSetupSim. The stored
// targets of the detailed grid get their other half computed again for the new values. A variable that a
// partial pass leaves out keeps its entry of `previous` (the pass before) when that lists it at the same place.
std::vector<VariableStatistics> CalcSummaryStatistics(ResultLists& lists, StatisticsEngine& engine,
                                                      const StatisticsPassSettings& settings,
                                                      const std::vector<VariableStatistics>& previous = {});

// The iterations that an iteration filter (type 2) kept after a pass, and whether an input carries it; nothing
// when no variable has one.
struct IterationFilterCount {
  int32_t kept = 0;
  bool onInput = false;
};
std::optional<IterationFilterCount> IterationFilterKept(const ResultLists& lists, int32_t iterationCount);

// The summary list's row of one entry: row heading, name, workbook, sheet, cell, simulation, minimum, mean,
// maximum, x1, p1, x2, p2, x2-x1, p2-p1. A date variable shows minimum, mean and maximum as dates, and an
// output whose every one of `iterationCount` iterations was an error shows "Error!" there.
std::array<std::string, 15> SummaryRow(const ResultLists& lists, const VariableStatistics& entry,
                                       const NumberTexts& texts, int32_t iterationCount = 0);

// The variable and simulation (from 1) of a summary list row (from 1): outputs first, then inputs; in the
// by-simulation layout with several simulations every variable takes one row per simulation, else a row
// stands for simulation 1.
struct ListVariable {
  bool isInput = false;
  int32_t variable = 0;
  int32_t simulation = 1;
};
ListVariable ListRowVariable(const ResultLists& lists, int32_t row, const StatisticsPassSettings& settings);
// The summary list row (from 1) of a variable in a simulation: the other way round.
int32_t SummaryListRow(const ResultLists& lists, const ListVariable& variable, const StatisticsPassSettings& settings);

// Whether the row's variable can be graphed: the engine has valid values for it, and more than one value.
bool CheckListVariableGraphable(const ResultLists& lists, StatisticsEngine& engine, int32_t row,
                                const StatisticsPassSettings& settings, ListVariable& variable);

// The minimum, maximum and mean of output (or input) `index` in `simulation` (both from 0) into its record.
void StoreSimMinMaxMean(ResultLists& lists, StatisticsEngine& engine, bool isOutput, int32_t index, int32_t simulation);

inline constexpr int kDetailedRows = 59;

// What the detailed grid's column shows besides the entry's own values.
struct DetailedColumnShape {
  bool severalWorkbooks = false, severalSheets = false;
  bool bySimulation = false;  // the by-simulation layout with several simulations: columns tagged "(Sim#s) "
  int32_t iterationCount = 0;
};

// Rows 0 to 58 of the detailed grid's column of one entry: identification, the eight statistics, mode,
// the 19 percentiles, filter, filtered count, scenarios and targets. A row the pass leaves as it was is
// empty (no value).
std::array<std::optional<std::string>, kDetailedRows> DetailedColumn(const ResultLists& lists,
                                                                     const VariableStatistics& entry,
                                                                     const NumberTexts& texts,
                                                                     const DetailedColumnShape& shape);

}  // namespace vxkrslts
