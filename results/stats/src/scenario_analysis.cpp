/*
 * Fills a grid that shows which inputs stand out when an output lies within the range of one of
 * its three scenarios. CalcScenarios rebuilds the whole grid: from column 3 on, each pair of
 * output and simulation takes nine columns, three scenarios of three values each. ColumnOutput and
 * ColumnScenario reverse that arithmetic, so a change of layout must reach all three.
 * updateScenarioResults only stores a new definition; the figures follow when CalcScenarios runs
 * again.
 */
#include "vxkrslts/stats/scenario_analysis.h"

#include <algorithm>
#include <cmath>

namespace vxkrslts {
namespace {

constexpr int kScenarios = 3;
// Put into every distance before the engine is called; an input that still has it afterwards is
// treated as having distance 0.
constexpr double kUndefinedDistance = 3e38;
constexpr const char* kValueHeadings[3] = {"Actual", "Percentile", "Median/SD"};

std::string LTrim(std::string text) {
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

std::string OutputReference(const OutputResultRecord& output, const AnalysisShape& shape) {
  if (shape.severalWorkbooks) return output.SheetName + "!" + output.Cell + "\n" + output.WorkbookName;
  if (shape.severalSheets) return output.SheetName + "!" + output.Cell + "\n" + output.Name;
  return output.Cell + " / " + output.Name;
}

std::string InputCell(const InputResultRecord& input, const AnalysisShape& shape) {
  if (shape.severalWorkbooks) return input.SheetName + "!" + input.Cell + " [" + input.WorkbookName + "]";
  if (shape.severalSheets) return input.SheetName + "!" + input.Cell;
  return input.Cell;
}

}  // namespace

// Turns a definition into a lower and an upper bound, one of which is the output's own minimum or
// maximum. ">90%" runs from the value at probability 0.9 to the maximum, and "<=5" from the
// minimum to 5. An equals sign is accepted but changes nothing. Text that does not begin with > or
// <, or has no number after it, gives no range.
std::optional<std::pair<double, double>> ScenarioRange(const std::string& text, double minimum, double maximum,
                                                       const std::function<double(double)>& valueAtProbability,
                                                       const NumberTexts& texts) {
  if (text.empty() || (text[0] != '>' && text[0] != '<')) return std::nullopt;
  std::string rest = text.substr(1);
  if (!rest.empty() && rest[0] == '=') rest.erase(0, 1);
  const bool percent = !rest.empty() && rest.back() == '%';
  if (percent) rest.pop_back();
  double number = 0;
  if (!texts.localeNumber(rest, number)) return std::nullopt;
  const double bound = percent ? valueAtProbability(number / 100) : number;
  if (text[0] == '>') return std::pair{bound, maximum};
  return std::pair{minimum, bound};
}

// Looks at the first character alone, so ">abc" is accepted as an entry; ScenarioRange then finds
// no number in it and the scenario selects nothing.
bool ValidScenarioEntry(const std::string& text) { return !text.empty() && (text[0] == '>' || text[0] == '<'); }

std::string InvalidScenarioMessage(const std::string& text) {
  return text + " is not a valid scenario entry.  Please re-enter!";
}

// Columns 3 to 11 belong to entry 1 and 12 to 20 to entry 2. With 2 simulations column 21 lies in
// entry 3, which is output (3 - 1) / 2 + 1 = 2. Columns below 3 are labels and have to be ruled
// out by the caller.
int32_t ScenarioAnalysis::ColumnOutput(int32_t col, int32_t simulations) {
  const int32_t entry = (col - 3) / 9 + 1;
  return simulations > 1 ? (entry - 1) / simulations + 1 : entry;
}

// Columns 3 to 5 give scenario 1 and 9 to 11 scenario 3; column 12 starts again with 1 for the
// next entry.
int32_t ScenarioAnalysis::ColumnScenario(int32_t col) { return (col - 3) / 3 % 3 + 1; }

void ScenarioAnalysis::CalcScenarios(const ResultLists& lists, ScenarioEngine& engine, const AnalysisShape& shape,
                                     const std::function<void(double)>& progress) {
  const int32_t simulations = std::max(1, shape.simulations);
  const int32_t n = lists.InputCount;
  const int32_t entries = lists.OutputCount * simulations;
  grid.clear();
  // The number given is the last column's index: two entries fill columns 3 to 20, after the label
  // columns 0 to 2.
  grid.setMaxCols(9 * entries + 2);
  grid.setMaxRows(n + 1);
  grid.setText(1, 0, shape.developerKit ? "" : "Cell");
  grid.setText(2, 0, "Name");
  grid.setText(0, 1, "Input#:");
  grid.setText(2, 1, "Scenario=");
  for (int32_t i = 1; i <= n; ++i) {
    const InputResultRecord& input = lists.inputs[static_cast<std::size_t>(i)];
    grid.setText(0, i + 1, "#" + std::to_string(i));
    grid.setText(1, i + 1, InputCell(input, shape));
    grid.setText(2, i + 1, input.Name);
  }
  // One slot for each input, counted from 0 while the records count from 1. The buffers are shared
  // by all the scenarios.
  std::vector<double> distances(static_cast<std::size_t>(n)), medians(distances), percentiles(distances);
  for (int32_t e = 1; e <= entries; ++e) {
    if (progress) progress(static_cast<double>(e) / entries);
    // The simulation varies fastest: with 2 simulations, entry 3 is output 2 in simulation 1.
    const int32_t o = simulations > 1 ? (e - 1) / simulations + 1 : e;
    const int32_t m = e - (o - 1) * simulations;
    const OutputResultRecord& output = lists.outputs[static_cast<std::size_t>(o)];
    const std::string heading =
        OutputReference(output, shape) + (simulations > 1 ? " (Sim#" + std::to_string(m) + ")" : "");
    bool hasValues = true;
    const auto valueAt = [&](double p) {
      double value = 0;
      // The engine call stands before the && so that it is made every time; a single failure keeps
      // hasValues false for the rest of this entry.
      hasValues = engine.outputValueAt(m - 1, o - 1, p, value) && hasValues;
      return value;
    };
    const double minimum = valueAt(0), maximum = valueAt(1);
    for (int s = 1; s <= kScenarios; ++s) {
      const std::string& definition = output.ScenarioText[static_cast<std::size_t>(s)];
      const int32_t first = 9 * (e - 1) + 3 * s;
      // Headings and placeholders are written before any of the exits below, so a scenario that is
      // skipped still has complete columns.
      for (int c = 0; c < 3; ++c) {
        grid.setText(first + c, 0, heading + "\n" + kValueHeadings[c]);
        grid.setText(first + c, 1, definition);
        for (int32_t i = 1; i <= n; ++i) grid.setText(first + c, i + 1, kNotSignificant);
      }
      // A scenario that is not defined selects nothing, nor does one of an output whose values the engine has not
      // got (results read from a file by a fresh program): its inputs stay "--", as for no iterations in range.
      const auto range = hasValues ? ScenarioRange(definition, minimum, maximum, valueAt, texts_) : std::nullopt;
      if (!range || n == 0) continue;
      // The buffer still holds the distances of the scenario before, so it is filled again for
      // each call.
      std::fill(distances.begin(), distances.end(), kUndefinedDistance);
      if (engine.findSignificance(m - 1, o - 1, 1, &range->first, &range->second, distances.data(), medians.data(),
                                  percentiles.data()) != 0)
        continue;
      for (int32_t i = 1; i <= n; ++i) {
        const std::size_t at = static_cast<std::size_t>(i - 1);
        const double distance = distances[at] >= kUndefinedDistance ? 0 : distances[at];
        // A distance of exactly 0.5 does not count, nor does one that rounds to 0.5 as a float.
        // Written as a negated comparison, the test skips NaN as well.
        if (!(std::fabs(static_cast<float>(distance)) > 0.5F)) continue;
        grid.setText(first, i + 1, LTrim(texts_.singleText(static_cast<float>(medians[at]))));
        // The engine's percentile is a fraction: 0.25 is shown as "25%".
        grid.setText(first + 1, i + 1, LTrim(texts_.singleText(static_cast<float>(percentiles[at] * 100))) + "%");
        // Only the plus sign has to be added, since the text of a negative distance brings its own
        // minus.
        grid.setText(first + 2, i + 1,
                     (distance > 0 ? "+" : "") + LTrim(texts_.singleText(static_cast<float>(distance))));
      }
    }
  }
  FitScenarioColumns(shape);
  SetScenarioColumns(scenDisplayMode);
}

// Modes 1, 2 and 3 leave one of the three values of each scenario in view; any other mode shows
// them all. Label columns are not touched.
void ScenarioAnalysis::SetScenarioColumns(int16_t mode) {
  for (int32_t col = 3; col <= grid.maxCols(); ++col) {
    const int kind = (col - 3) % 3;  // 0 actual, 1 percentile, 2 ratio
    const bool hidden = (mode == 1 && kind != 0) || (mode == 2 && kind != 1) || (mode == 3 && kind != 2);
    grid.setColHidden(col, hidden);
  }
}

void ScenarioAnalysis::FitScenarioColumns(const AnalysisShape& shape) {
  for (int32_t col = 0; col <= grid.maxCols(); ++col) {
    double width = 0.8 * static_cast<double>(grid.longestLine(col) + 1);
    if (col > 2) width = std::min(7.0, std::max(12.0, width) * 0.7);
    grid.setColWidth(col, width);
  }
  // These fixed widths replace the measured ones, so they must come after the loop. The developer
  // kit's zero width for column 1 comes last because it has to win over the widths for several
  // sheets or workbooks.
  grid.setColWidth(0, 4);
  grid.setColWidth(2, 20);
  if (shape.severalWorkbooks) grid.setColWidth(1, 16);
  else if (shape.severalSheets) grid.setColWidth(1, 10);
  if (shape.developerKit) grid.setColWidth(1, 0);
}

// Returns a message only for text that is not a scenario entry. Empty text and a column without an
// output give no message either, so taken is the one sign that the definition was stored.
std::string ScenarioAnalysis::updateScenarioResults(ResultLists& lists, const std::string& text, int32_t col,
                                                    int32_t simulations, bool& taken) {
  taken = false;
  if (text.empty()) return {};
  if (!ValidScenarioEntry(text)) return InvalidScenarioMessage(text);
  const int32_t o = ColumnOutput(col, std::max(1, simulations));
  // The test on col is needed besides the one on o: integer division rounds toward zero, so the
  // label columns 0 to 2 would come out as output 1.
  if (col < 3 || o < 1 || o > lists.OutputCount) return {};
  lists.outputs[static_cast<std::size_t>(o)].ScenarioText[static_cast<std::size_t>(ColumnScenario(col))] = text;
  taken = true;
  return {};
}

}  // namespace vxkrslts
