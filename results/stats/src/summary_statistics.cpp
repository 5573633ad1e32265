/*
 * Computes the statistics, percentiles and targets of a run's outputs and inputs and turns them
 * into the texts of a summary list and a detailed table. CalcSummaryStatistics drives the pass:
 * Compute asks the engine for one variable and simulation at a time, stores part of the answer in
 * the record and the rest in an entry, and the targets follow when the pass is done. SummaryRow
 * and DetailedColumn format an entry together with its record, so they need the lists that the
 * pass updated. Records and entries count variables and simulations from 1, while the engine
 * counts from 0.
 */
#include "vxkrslts/stats/summary_statistics.h"

#include <cmath>
#include <string>

#include "vxkrslts/stats/filters.h"
#include "vxkrslts/stats/target_entries.h"

namespace vxkrslts {
namespace {

// The simulation's (from 1) minimum, maximum and mean into the record, its arrays grown to reach it.
template <typename Record>
void StoreMinMaxMean(Record& record, int32_t simulation, const SampleStatistics& s) {
  // Slot 0 is not used, so simulation 3 needs four elements. The arrays grow but do not shrink
  // here, which keeps the figures of other simulations.
  const auto size = static_cast<std::size_t>(simulation) + 1;
  for (auto* values : {&record.SimMinimum, &record.SimMaximum, &record.SimMean})
    if (values->size() < size) values->resize(size);
  record.SimMinimum[size - 1] = static_cast<float>(s.min);
  record.SimMaximum[size - 1] = static_cast<float>(s.max);
  record.SimMean[size - 1] = static_cast<float>(s.mean);
}

// Stores what the record keeps of one simulation. ValueCount is a single number per record, so
// with several simulations the last one stored remains. Of 1000 iterations with 950 values and 10
// errors, it becomes 40.
template <typename Record>
void StoreSimulation(Record& record, int32_t simulation, const SampleStatistics& s, int32_t iterations,
                     const StatisticsPassSettings& settings) {
  const auto size = static_cast<std::size_t>(simulation) + 1;
  StoreMinMaxMean(record, simulation, s);
  record.ValueCount = iterations - s.count - s.errorCount;  // the iterations the filters excluded
  if (record.SimPairs.size() < size) record.SimPairs.resize(size);
  ListTargetPair& pair = record.SimPairs[size - 1];
  // Two zeros stand for a pair not yet set; a pair with either percentage set is kept.
  if (pair.lowPercent == 0 && pair.highPercent == 0) pair = {settings.defaultLowPercent, settings.defaultHighPercent};
}

// `done` and `total` count the variables of the pass for its progress.
template <typename Record>
void Compute(std::vector<Record>& records, bool isInput, StatisticsEngine& engine,
             const StatisticsPassSettings& settings, const std::vector<VariableStatistics>& previous,
             std::vector<VariableStatistics>& entries, std::size_t done, std::size_t total) {
  const bool bySimulation = settings.listBySimulation && settings.simulationCount > 1;
  const int32_t kind = isInput ? 0 : 1;
  const auto probabilities = PercentileProbabilities();
  for (std::size_t v = 1; v < records.size(); ++v) {
    // The by-simulation layout makes one entry per simulation; otherwise graphSetupSim is the one
    // simulation computed.
    const int32_t first = bySimulation ? 1 : settings.graphSetupSim;
    const int32_t last = bySimulation ? settings.simulationCount : settings.graphSetupSim;
    for (int32_t sim = first; sim <= last; ++sim) {
      VariableStatistics entry;
      entry.isInput = isInput;
      entry.variable = static_cast<int32_t>(v);
      entry.simulation = sim;
      if (!settings.recalcAll && records[v].statsNeeded == 0) {
        // Left out of a partial pass: no engine call, the entry as the pass before left it.
        const std::size_t at = entries.size();
        if (at < previous.size() && previous[at].isInput == isInput && previous[at].variable == entry.variable &&
            previous[at].simulation == sim)
          entry = previous[at];
        // Keeps CalcSummaryStatistics from recomputing the targets of an entry that this pass left
        // out.
        entry.computed = false;
        entries.push_back(entry);
        continue;
      }
      const auto index = static_cast<int32_t>(v) - 1;
      // The list pair as the values are computed with it: a pair never set takes the defaults when the statistics
      // are stored; without statistics it stays as it is.
      const auto at = static_cast<std::size_t>(sim);
      const ListTargetPair asIs = at < records[v].SimPairs.size() ? records[v].SimPairs[at] : ListTargetPair{};
      const bool unset = asIs.lowPercent == 0 && asIs.highPercent == 0;
      // StoreSimulation makes the same choice between the record's pair and the defaults, so x1
      // and x2 belong to the percentages later shown beside them.
      const ListTargetPair stored =
          unset ? ListTargetPair{settings.defaultLowPercent, settings.defaultHighPercent} : asIs;
      const std::array<double, 2> before = {entry.x1, entry.x2};
      std::array<double, 2> pairValues = before;
      entry.moments = settings.momentsForAll || records[v].statsNeeded != 0;
      // The list keeps percentages and the engine takes fractions: 5 becomes 0.05.
      const bool computed =
          engine.statisticsAndPair(kind, sim - 1, index, entry.statistics, entry.mode, probabilities, entry.percentiles,
                                   {stored.lowPercent / 100, stored.highPercent / 100}, pairValues, entry.moments);
      // An engine without the values answers an empty sample (or fails): that is no figure of the run, and the
      // record keeps what the results file gave it.
      const SampleStatistics& s = entry.statistics;
      // With filters on, an empty sample may be the filters' doing, so it counts as a result.
      entry.hasValues = computed && (s.count > 0 || s.errorCount > 0 || settings.filtersOn);
      if (entry.hasValues) {
        StoreSimulation(records[v], sim, entry.statistics, settings.iterationCount, settings);
        // A constant output: every percentile is that value.
        if (!isInput && entry.statistics.min == entry.statistics.max) entry.percentiles.fill(entry.statistics.min);
      } else if (unset) {
        // The engine was asked at the default percentages, but without statistics the record keeps
        // its unset pair. Those two values are dropped and asked for again at the pair's own
        // percentages, both 0.
        pairValues = before;
        engine.valueAt(kind, sim - 1, index, asIs.lowPercent / 100, pairValues[0]);
        engine.valueAt(kind, sim - 1, index, asIs.highPercent / 100, pairValues[1]);
      }
      // Done without values too, so that the record has a slot for this simulation; pairs already
      // there are not touched.
      if (records[v].SimPairs.size() <= at) records[v].SimPairs.resize(at + 1);
      entry.x1 = pairValues[0];
      entry.x2 = pairValues[1];
      entries.push_back(entry);
    }
    // done counts the variables of the earlier call: with 3 outputs and 10 variables in total, the
    // second input reports (3 + 2) / 10.
    if (settings.progress) settings.progress(static_cast<double>(done + v) / static_cast<double>(total));
  }
}

// The word is shortened to make room for a fifth digit: "Input 9999" and "Inp. 10000" both take
// ten characters.
std::string RowHeading(bool isInput, int32_t number) {
  const std::string n = std::to_string(number);
  if (isInput) return (number > 9999 ? "Inp. " : "Input ") + n;
  return (number > 9999 ? "Out. " : "Output ") + n;
}

// For a text of blanks the search gives npos, and npos + 1 wraps to 0, so the whole text is
// erased.
std::string TrimmedRight(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Rows per variable in the summary list: one per simulation in the by-simulation layout, else one.
int32_t RowsPerVariable(const StatisticsPassSettings& settings) {
  return settings.listBySimulation && settings.simulationCount > 1 ? settings.simulationCount : 1;
}

}  // namespace

// Joins one statistics call and two valueAt calls. The result reports on the statistics alone, and
// the unnamed last argument has no effect here.
bool StatisticsEngine::statisticsAndPair(int32_t kind, int32_t simulation, int32_t index, SampleStatistics& statistics,
                                         double& mode, const std::array<double, kPercentileCount>& probabilities,
                                         std::array<double, kPercentileCount>& values,
                                         const std::array<double, 2>& pair, std::array<double, 2>& pairValues, bool) {
  // The parameter called statistics hides the method of that name, so the call needs this->.
  const bool computed = this->statistics(kind, simulation, index, statistics, mode, probabilities, values);
  valueAt(kind, simulation, index, pair[0], pairValues[0]);
  valueAt(kind, simulation, index, pair[1], pairValues[1]);
  return computed;
}

// Slot k - 1 holds k * 0.05, so the first is 0.05 and the second 0.1. Multiplying instead of
// adding up steps keeps rounding errors from piling up.
std::array<double, kPercentileCount> PercentileProbabilities() {
  std::array<double, kPercentileCount> probabilities{};
  for (int k = 1; k <= kPercentileCount; ++k) probabilities[static_cast<std::size_t>(k - 1)] = k * 0.05;
  return probabilities;
}

// Outputs come before inputs in the result. A later partial pass finds its entries in previous by
// position, so this order has to stay the same between passes.
std::vector<VariableStatistics> CalcSummaryStatistics(ResultLists& lists, StatisticsEngine& engine,
                                                      const StatisticsPassSettings& settings,
                                                      const std::vector<VariableStatistics>& previous) {
  std::vector<VariableStatistics> entries;
  // The record at index 0 is not counted. The list must hold at least that one, as size() - 1
  // would wrap around on an empty vector.
  const std::size_t outputs = lists.outputs.size() - 1;
  const std::size_t total = outputs + (settings.inputsKept ? lists.inputs.size() - 1 : 0);
  Compute(lists.outputs, false, engine, settings, previous, entries, 0, total);
  if (settings.inputsKept) Compute(lists.inputs, true, engine, settings, previous, entries, outputs, total);
  // Runs after both Compute calls, so RecomputeTargets receives lists that already hold the
  // figures of this pass.
  for (VariableStatistics& entry : entries)
    if (entry.computed && entry.hasValues)
      entry.targets = RecomputeTargets(lists, engine, {entry.isInput, entry.variable, entry.simulation});
  return entries;
}

// ValueCount is the number of excluded iterations, so the difference is what the filter kept: 1000
// - 40 = 960. The first record with filter type 2 gives the answer, outputs before inputs, and the
// flag is true for an input. Without such a record the result is empty.
std::optional<IterationFilterCount> IterationFilterKept(const ResultLists& lists, int32_t iterationCount) {
  for (std::size_t o = 1; o < lists.outputs.size(); ++o)
    if (lists.outputs[o].FilterType == 2)
      return IterationFilterCount{iterationCount - lists.outputs[o].ValueCount, false};
  for (std::size_t i = 1; i < lists.inputs.size(); ++i)
    if (lists.inputs[i].FilterType == 2) return IterationFilterCount{iterationCount - lists.inputs[i].ValueCount, true};
  return std::nullopt;
}

// Cells 0 to 5 identify the variable and simulation, 6 to 8 hold minimum, mean and maximum, and 9
// to 14 the list pair with its differences. The percentages come from the record but x1 and x2
// from the entry, so both should stem from the same pass. A variable number outside the lists
// throws from at().
std::array<std::string, 15> SummaryRow(const ResultLists& lists, const VariableStatistics& entry,
                                       const NumberTexts& texts, int32_t iterationCount) {
  std::array<std::string, 15> row;
  const auto v = static_cast<std::size_t>(entry.variable);
  row[0] = RowHeading(entry.isInput, entry.variable);
  if (entry.isInput) {
    const auto& in = lists.inputs.at(v);
    row[1] = in.Name, row[2] = in.WorkbookName, row[3] = in.SheetName, row[4] = TrimmedRight(in.Cell);
  } else {
    const auto& o = lists.outputs.at(v);
    row[1] = o.Name, row[2] = o.WorkbookName, row[3] = o.SheetName, row[4] = o.Cell;
  }
  row[5] = std::to_string(entry.simulation);
  auto value = [&](double x) { return texts.errorMarkerText(texts.singleText(static_cast<float>(x))); };
  const SampleStatistics& s = entry.statistics;
  row[6] = value(s.min), row[7] = value(s.mean), row[8] = value(s.max);
  const auto v0 = static_cast<std::size_t>(entry.variable);
  if ((entry.isInput ? lists.inputs.at(v0).isDate : lists.outputs.at(v0).isDate) == -1) {
    // When the errors equal the iterations there is no date to show. The test for more than 0
    // iterations keeps an empty run from matching as 0 == 0.
    const bool allErrors = !entry.isInput && iterationCount > 0 && s.errorCount == iterationCount;
    row[6] = allErrors ? "Error!" : texts.shortDateText(static_cast<float>(s.min));
    row[7] = allErrors ? "Error!" : texts.shortDateText(static_cast<float>(s.mean));
    row[8] = allErrors ? "Error!" : texts.shortDateText(static_cast<float>(s.max));
  }
  const auto& pairs = entry.isInput ? lists.inputs.at(v).SimPairs : lists.outputs.at(v).SimPairs;
  // A record without a slot for this simulation gets a default pair instead of a read past the
  // array.
  const ListTargetPair pair = static_cast<std::size_t>(entry.simulation) < pairs.size()
                                  ? pairs[static_cast<std::size_t>(entry.simulation)]
                                  : ListTargetPair();
  row[9] = value(entry.x1);
  row[10] = value(pair.lowPercent) + "%";
  row[11] = value(entry.x2);
  row[12] = value(pair.highPercent) + "%";
  row[13] = value(entry.x2 - entry.x1);
  // For a pair of 5 and 95 this is 90%, the share between the two values whose distance is in cell
  // 13.
  row[14] = value(pair.highPercent - pair.lowPercent) + "%";
  // Without values only the list pair's percentages are the run's.
  if (!entry.hasValues)
    for (const std::size_t k : {6, 7, 8, 9, 11, 13}) row[k].clear();
  return row;
}

// Rows 0 to 3 identify the variable, 4 to 12 hold statistics and mode, percentiles start at 13,
// filters take 32 to 34, the excluded count 35, an output's scenarios 36 to 38, and targets start
// at 39. A row without a value is not the same as one with an empty text, which is a value to
// show.
std::array<std::optional<std::string>, kDetailedRows> DetailedColumn(const ResultLists& lists,
                                                                     const VariableStatistics& entry,
                                                                     const NumberTexts& texts,
                                                                     const DetailedColumnShape& shape) {
  std::array<std::optional<std::string>, kDetailedRows> rows;
  const auto v = static_cast<std::size_t>(entry.variable);
  auto value = [&](double x) { return texts.errorMarkerText(texts.singleText(static_cast<float>(x))); };
  const std::string tag = shape.bySimulation ? "(Sim#" + std::to_string(entry.simulation) + ") " : "";
  const SampleStatistics& s = entry.statistics;
  // The order here sets the rows: minimum goes to 4, maximum to 5, mean to 6 and the error count
  // to 11. The "Error!" texts further down rely on the first three.
  const double working[] = {s.min,      s.max,      s.mean,     s.stdDev,
                            s.variance, s.skewness, s.kurtosis, static_cast<double>(s.errorCount)};
  // Without values the statistics and percentile rows stay empty.
  if (entry.hasValues) {
    for (int k = 0; k < 8; ++k) rows[static_cast<std::size_t>(4 + k)] = value(working[k]);
    rows[12] = value(entry.mode);
    for (int k = 0; k < kPercentileCount; ++k)
      rows[static_cast<std::size_t>(13 + k)] = value(entry.percentiles[static_cast<std::size_t>(k)]);
  }

  // The identification, filter and target fields of either kind of record.
  auto fill = [&](const auto& record, const std::string& kindRow, const std::string& cell, bool isOutput) {
    if (shape.severalWorkbooks) rows[0] = record.WorkbookName;
    rows[1] = record.Name;
    rows[2] = kindRow;
    rows[3] = shape.severalSheets ? record.SheetName + "!" + cell : record.Cell;
    if (record.FilterType != 0) {
      // An output's bounds are emptied first; an input's "none" bound leaves its row as it was.
      if (isOutput) rows[32] = rows[33] = "";
      auto bound = [&](float x) {
        return isOutput && record.isDate == -1 ? texts.shortDateText(x) : texts.singleText(x);
      };
      if (record.FilterMinimum != -kNoFilterBound) rows[32] = bound(record.FilterMinimum);
      if (record.FilterMaximum != kNoFilterBound) rows[33] = bound(record.FilterMaximum);
      rows[34] = std::to_string(record.FilterType);
    }
    rows[35] = std::to_string(record.ValueCount);
    // Each simulation's column shows the targets of its own values.
    for (int n = 1; n < kTargetCount; ++n) {
      const auto at = static_cast<std::size_t>(n);
      // Two zeros in the record mark a target slot as not in use, and its rows stay unset.
      if (!entry.hasValues || (record.TargetValue[at] == 0 && record.TargetPercent[at] == 0)) continue;
      const StatisticsTarget& target = entry.targets[at];
      // Each target takes two rows: n = 1 gives 39 and 40, just after the scenarios. The percent
      // is a fraction here, so 0.25 shows as 25%.
      rows[static_cast<std::size_t>(37 + 2 * n)] = texts.doubleText(target.value);
      rows[static_cast<std::size_t>(38 + 2 * n)] = texts.singleText(target.percent * 100) + "%";
    }
  };
  if (entry.isInput) {
    const InputResultRecord& in = lists.inputs.at(v);
    fill(in, tag + " " + in.FunctionText, TrimmedRight(in.Cell), false);
  } else {
    const OutputResultRecord& o = lists.outputs.at(v);
    fill(o, "Output " + tag, o.Cell, true);
    for (std::size_t k = 1; k <= 3; ++k) rows[35 + k] = o.ScenarioText[k];
    // Has to come after the statistics rows are filled, because it replaces the minimum, maximum
    // and mean of an output that gave nothing but errors.
    if (entry.hasValues && shape.iterationCount > 0 && s.errorCount == shape.iterationCount)
      rows[4] = rows[5] = rows[6] = "Error!";
  }
  return rows;
}

// Rows count from 1, outputs first. With 2 outputs and 3 simulations, row 8 is in group 7 / 3 + 1
// = 3 with simulation 8 - 6 = 2; group 3 lies past the outputs, so it is input 1.
ListVariable ListRowVariable(const ResultLists& lists, int32_t row, const StatisticsPassSettings& settings) {
  ListVariable found;
  const int32_t perVariable = RowsPerVariable(settings);
  const int32_t group = (row - 1) / perVariable + 1;
  found.simulation = row - (group - 1) * perVariable;
  const auto outputs = static_cast<int32_t>(lists.outputs.size()) - 1;
  found.isInput = group > outputs;
  found.variable = found.isInput ? group - outputs : group;
  return found;
}

// The reverse of ListRowVariable: input 1 after 2 outputs is group 3, and with 3 simulations its
// simulation 2 is row 2 * 3 + 2 = 8. With one row per variable the simulation is ignored.
int32_t SummaryListRow(const ResultLists& lists, const ListVariable& variable, const StatisticsPassSettings& settings) {
  const int32_t perVariable = RowsPerVariable(settings);
  const auto outputs = static_cast<int32_t>(lists.outputs.size()) - 1;
  const int32_t group = variable.isInput ? outputs + variable.variable : variable.variable;
  return (group - 1) * perVariable + (perVariable > 1 ? variable.simulation : 1);
}

// The variable is filled in before the engine is asked, so the caller has it even when the answer
// is false.
bool CheckListVariableGraphable(const ResultLists& lists, StatisticsEngine& engine, int32_t row,
                                const StatisticsPassSettings& settings, ListVariable& variable) {
  variable = ListRowVariable(lists, row, settings);
  SampleStatistics statistics{};
  double mode = 0;
  std::array<double, kPercentileCount> values{};
  if (!engine.statistics(variable.isInput ? 0 : 1, variable.simulation - 1, variable.variable - 1, statistics, mode,
                         PercentileProbabilities(), values))
    return false;
  // Compared as float, the precision the records store: a spread too small for about seven digits
  // counts as one value.
  const auto min = static_cast<float>(statistics.min), max = static_cast<float>(statistics.max);
  // Without valid values, or with one value only, there is nothing to graph.
  return !std::isnan(min) && !std::isnan(max) && min != max;
}

// Takes index and simulation from 0, as the engine does, and adds 1 to each for the record. Unlike
// StoreSimulation it leaves ValueCount and the list pairs alone, and a failed engine call changes
// nothing.
void StoreSimMinMaxMean(ResultLists& lists, StatisticsEngine& engine, bool isOutput, int32_t index,
                        int32_t simulation) {
  SampleStatistics statistics{};
  double mode = 0;
  std::array<double, kPercentileCount> values{};
  if (!engine.statistics(isOutput ? 1 : 0, simulation, index, statistics, mode, PercentileProbabilities(), values))
    return;
  const auto at = static_cast<std::size_t>(index) + 1;
  if (isOutput && at < lists.outputs.size()) StoreMinMaxMean(lists.outputs[at], simulation + 1, statistics);
  if (!isOutput && at < lists.inputs.size()) StoreMinMaxMean(lists.inputs[at], simulation + 1, statistics);
}

std::string OneValueNote(const std::vector<VariableStatistics>& statistics, const ResultLists& lists) {
  std::string names;
  for (const VariableStatistics& entry : statistics) {
    const SampleStatistics& s = entry.statistics;
    const auto output = static_cast<std::size_t>(entry.variable);
    // Passes over inputs, samples of fewer than two values, outputs with a spread and outputs that
    // stay at 0.
    if (entry.isInput || s.count < 2 || s.min != s.max || s.min == 0 || output >= lists.outputs.size()) continue;
    const std::string name = lists.outputs[output].Name + " (" + lists.outputs[output].Cell + ")";
    // An output listed once per simulation is named once.
    if (names.find(name) != std::string::npos) continue;
    names += (names.empty() ? "" : ", ") + name;
  }
  if (names.empty()) return {};
  return "Note: one value in every iteration for " + names +
         ". Results keep about seven significant digits of each value: where an output depends on "
         "the inputs by less, subtract its level in the sheet to see its spread.";
}

}  // namespace vxkrslts
