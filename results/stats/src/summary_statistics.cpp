#include "vxkrslts/stats/summary_statistics.h"

#include <string>

namespace vxkrslts {
namespace {

template <typename Record>
void StoreSimulation(Record& record, int32_t simulation, const SampleStatistics& s, int32_t iterations,
                     const StatisticsPassSettings& settings) {
  const auto size = static_cast<std::size_t>(simulation) + 1;
  for (auto* values : {&record.SimMinimum, &record.SimMaximum, &record.SimMean})
    if (values->size() < size) values->resize(size);
  record.SimMinimum[size - 1] = static_cast<float>(s.min);
  record.SimMaximum[size - 1] = static_cast<float>(s.max);
  record.SimMean[size - 1] = static_cast<float>(s.mean);
  record.ValueCount = iterations - s.count - s.errorCount;  // the iterations the filters excluded
  if (record.SimPairs.size() < size) record.SimPairs.resize(size);
  ListTargetPair& pair = record.SimPairs[size - 1];
  if (pair.lowPercent == 0 && pair.highPercent == 0) pair = {settings.defaultLowPercent, settings.defaultHighPercent};
}

// `done` and `total` count the variables of the pass for its progress.
template <typename Record>
void Compute(std::vector<Record>& records, bool isInput, StatisticsEngine& engine,
             const StatisticsPassSettings& settings, std::vector<VariableStatistics>& entries, std::size_t done,
             std::size_t total) {
  const bool bySimulation = settings.listBySimulation && settings.simulationCount > 1;
  const int32_t kind = isInput ? 0 : 1;
  const auto probabilities = PercentileProbabilities();
  for (std::size_t v = 1; v < records.size(); ++v) {
    const int32_t first = bySimulation ? 1 : settings.graphSetupSim;
    const int32_t last = bySimulation ? settings.simulationCount : settings.graphSetupSim;
    for (int32_t sim = first; sim <= last; ++sim) {
      VariableStatistics entry;
      entry.isInput = isInput;
      entry.variable = static_cast<int32_t>(v);
      entry.simulation = sim;
      const auto index = static_cast<int32_t>(v) - 1;
      if (engine.statistics(kind, sim - 1, index, entry.statistics, entry.mode, probabilities, entry.percentiles)) {
        StoreSimulation(records[v], sim, entry.statistics, settings.iterationCount, settings);
        // A constant output: every percentile is that value.
        if (!isInput && entry.statistics.min == entry.statistics.max) entry.percentiles.fill(entry.statistics.min);
      }
      if (records[v].SimPairs.size() <= static_cast<std::size_t>(sim)) records[v].SimPairs.resize(std::size_t(sim) + 1);
      const ListTargetPair& pair = records[v].SimPairs[static_cast<std::size_t>(sim)];
      engine.valueAt(kind, sim - 1, index, pair.lowPercent / 100, entry.x1);
      engine.valueAt(kind, sim - 1, index, pair.highPercent / 100, entry.x2);
      entries.push_back(entry);
    }
    if (settings.progress) settings.progress(static_cast<double>(done + v) / static_cast<double>(total));
  }
}

std::string RowHeading(bool isInput, int32_t number) {
  const std::string n = std::to_string(number);
  if (isInput) return (number > 9999 ? "Inp. " : "Input ") + n;
  return (number > 9999 ? "Out. " : "Output ") + n;
}

std::string TrimmedRight(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

std::array<double, kPercentileCount> PercentileProbabilities() {
  std::array<double, kPercentileCount> probabilities{};
  for (int k = 1; k <= kPercentileCount; ++k) probabilities[static_cast<std::size_t>(k - 1)] = k * 0.05;
  return probabilities;
}

std::vector<VariableStatistics> CalcSummaryStatistics(ResultLists& lists, StatisticsEngine& engine,
                                                      const StatisticsPassSettings& settings) {
  std::vector<VariableStatistics> entries;
  const std::size_t outputs = lists.outputs.size() - 1;
  const std::size_t total = outputs + (settings.inputsKept ? lists.inputs.size() - 1 : 0);
  Compute(lists.outputs, false, engine, settings, entries, 0, total);
  if (settings.inputsKept) Compute(lists.inputs, true, engine, settings, entries, outputs, total);
  return entries;
}

std::array<std::string, 15> SummaryRow(const ResultLists& lists, const VariableStatistics& entry,
                                       const NumberTexts& texts) {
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
  const auto& pairs = entry.isInput ? lists.inputs.at(v).SimPairs : lists.outputs.at(v).SimPairs;
  const ListTargetPair pair = static_cast<std::size_t>(entry.simulation) < pairs.size()
                                  ? pairs[static_cast<std::size_t>(entry.simulation)]
                                  : ListTargetPair();
  row[9] = value(entry.x1);
  row[10] = value(pair.lowPercent) + "%";
  row[11] = value(entry.x2);
  row[12] = value(pair.highPercent) + "%";
  row[13] = value(entry.x2 - entry.x1);
  row[14] = value(pair.highPercent - pair.lowPercent) + "%";
  return row;
}

}  // namespace vxkrslts
