/*
 * Ranks a run's inputs by how strongly they drive each output and keeps the figures as text in a
 * grid, with a regression and a correlation column per output and simulation.
 * FormatSensitivityGrid lays out the columns, CalcSensitivities fills them from the engine and
 * marks an output current with sensCurrent -1, and ShowSensitivityRanking then sorts the rows for
 * one list entry. After the calculation the grid text is the working data: sorting, significance
 * and bars read their numbers back from the cells. The hidden last column holds each row's input
 * number and has to move with its row.
 */
#include "vxkrslts/stats/sensitivity_analysis.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <boost/math/distributions/students_t.hpp>

namespace vxkrslts {
namespace {

// Columns 0 to 3 describe the input; from here even columns hold regression and odd ones
// correlation, up to the hidden last column.
constexpr int kFirstValueColumn = 4;

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The input's cell as the grid's "Cell" column shows it.
std::string InputCellText(const InputResultRecord& input, const AnalysisShape& shape) {
  const std::string cell = TrimRight(input.Cell);
  if (shape.severalWorkbooks) return input.SheetName + "!" + cell + " [" + input.WorkbookName + "]";
  if (shape.severalSheets) return input.SheetName + "!" + cell;
  return cell;
}

// The output's reference in the output list: its cell, with its sheet and workbook when several are shown.
std::string OutputListReference(const OutputResultRecord& output, const AnalysisShape& shape) {
  if (shape.severalWorkbooks) return "[" + output.WorkbookName + "]" + output.SheetName + "!" + output.Cell;
  if (shape.severalSheets) return output.SheetName + "!" + output.Cell;
  return output.Cell;
}

std::string CornerHeading(const OutputResultRecord& output, const AnalysisShape& shape) {
  std::string reference = output.Cell;
  if (shape.severalSheets || shape.severalWorkbooks) reference = output.SheetName + "!" + output.Cell;
  if (shape.severalWorkbooks) reference += "\n" + output.WorkbookName;
  return "Rank\n for \n" + reference;
}

// Three decimals: 0.12345 becomes 0.123. Grid text is made from this value and read back later, so
// a coefficient below 0.0005 in size counts as zero from then on.
double Rounded(double value) { return std::nearbyint(value * 1000) / 1000; }

// Output and simulation count from 1. Output 2, simulation 1 of 3 is pair (2 - 1) * 3 + 1 = 4, so
// its regression goes to column 10 and its correlation to 11. Other methods reach the same column
// from a list entry counted from 0 as 2 * entry + 4, so both formulas have to change together.
int32_t ValueColumn(int32_t output, int32_t simulation, int32_t simulations) {
  const int32_t pair = (output - 1) * simulations + simulation;
  return 2 * pair + 2;
}

}  // namespace

// The smallest correlation size that is significant at the two-sided 5% level. The t quantile is
// turned back into a correlation by solving t = r * sqrt(freedom / (1 - r * r)) for r. With 12
// pairs, freedom is 10, t about 2.228 and the result about 0.576.
double CorrelationSignificanceLevel(int32_t pairs) {
  // Below three pairs no degrees of freedom are left. A correlation lies between -1 and 1, so 2 is
  // a level it cannot reach.
  if (pairs < 3) return 2;
  const double freedom = pairs - 2;
  const double t = boost::math::quantile(boost::math::students_t(freedom), 0.975);
  return t / std::sqrt(freedom + t * t);
}

// List entries count from 0 and run through the simulations of one output before the next: with 3
// simulations, entry 4 gives 4 / 3 + 1 = 2, the second output.
int32_t SensitivityAnalysis::EntryOutput(int32_t entry, int32_t simulations) {
  return simulations > 1 ? entry / simulations + 1 : entry + 1;
}

std::string SensitivityAnalysis::regressionText(double value) const { return texts_.doubleText(Rounded(value)); }

// The plus is decided on the rounded value, so 0.0003 shows as zero without a sign. cellValue
// takes the plus off again before parsing.
std::string SensitivityAnalysis::correlationText(double value) const {
  const double rounded = Rounded(value);
  return (rounded > 0 ? "+" : "") + texts_.doubleText(rounded);
}

// The marker for a failed calculation and text that does not parse count as 0, which ranks them
// with inputs of no effect.
double SensitivityAnalysis::cellValue(const std::string& text) const {
  if (text == kCantCalc) return 0;
  std::string number = text;
  if (!number.empty() && number.front() == '+') number.erase(0, 1);
  double value = 0;
  return texts_.localeNumber(number, value) ? value : 0;
}

bool SensitivityAnalysis::significant(double value, bool correlation) const {
  return correlation ? std::fabs(value) >= CorrelationSignificanceLevel(samplePairs) : value != 0;
}

bool SensitivityAnalysis::anySignificant(int32_t entry) const {
  const int32_t regression = 2 * entry + 4;
  if (regression + 1 > grid.maxCols()) return false;
  // Row 0 holds the headings and the last row R-Squared, so the inputs are the rows between.
  for (int32_t row = 1; row < grid.maxRows(); ++row)
    if (significant(cellValue(grid.text(regression, row)), false) ||
        significant(cellValue(grid.text(regression + 1, row)), true))
      return true;
  return false;
}

// Gives an empty text when the entry is out of range, the grid has no input rows or the output is
// not current. It relies on simulations_ as FormatSensitivityGrid stored it.
std::string SensitivityAnalysis::significanceNote(const ResultLists& lists, int32_t entry) const {
  const int32_t o = EntryOutput(entry, std::max(1, simulations_));
  const int32_t regression = 2 * entry + 4, r = grid.maxRows() - 1;
  if (o < 1 || o > lists.OutputCount || r < 1 || regression + 1 > grid.maxCols() ||
      lists.outputs[static_cast<std::size_t>(o)].sensCurrent != -1)
    return "";
  // With fewer than three pairs the level is 2; the note then names 1, the largest size a
  // correlation can have.
  const std::string level = regressionText(std::min(1.0, CorrelationSignificanceLevel(samplePairs)));
  const std::string over = " over " + std::to_string(samplePairs) + " iterations";
  if (anySignificant(entry))
    return "Significant inputs: those the stepwise regression takes in, and rank correlations of at least " + level +
           " in size (the 5% level" + over + ").";
  const OutputResultRecord& output = lists.outputs[static_cast<std::size_t>(o)];
  return "No collected input explains " + output.Cell + " / " + output.Name +
         ": no input enters the stepwise regression (R-Squared " + grid.text(regression, r + 1) +
         ") and no rank correlation reaches " + level + ", the 5% significance level" + over +
         ". The output may be driven by inputs whose samples the run did not keep: mark them with VexaCollect(), "
         "as in =VexaNormal(10,2,VexaCollect()), and run the simulation again.";
}

void SensitivityAnalysis::FormatSensitivityGrid(const ResultLists& lists, const AnalysisShape& shape) {
  const int32_t simulations = std::max(1, shape.simulations);
  const int32_t pairs = lists.OutputCount * simulations;
  grid.clear();
  // Four descriptive columns, two per pair and the hidden one: 2 outputs in 3 simulations make 6
  // pairs, with values in columns 4 to 15 and column 16 hidden. CalcSensitivities compares against
  // the same formula.
  grid.setMaxCols(2 * pairs + 4);
  grid.setMaxRows(0);
  grid.setText(0, 0, "Rank");
  grid.setText(1, 0, shape.developerKit ? "" : "Cell");
  grid.setText(2, 0, "Name");
  grid.setText(3, 0, "Distribution");
  outputList.clear();
  for (int32_t o = 1; o <= lists.OutputCount; ++o) {
    const OutputResultRecord& output = lists.outputs[static_cast<std::size_t>(o)];
    for (int32_t s = 1; s <= simulations; ++s) {
      const std::string sim = simulations > 1 ? " (Sim#" + std::to_string(s) + ")" : "";
      const int32_t col = ValueColumn(o, s, simulations);
      grid.setText(col, 0, output.Cell + " / " + output.Name + sim + "\nRegression");
      grid.setText(col + 1, 0, output.Cell + " / " + output.Name + sim + "\nCorrelation");
      // ShowSensitivityRanking cuts its heading out of this text at the first slash and takes the
      // workbook from the brackets, so a change of form has to be made there too.
      outputList.push_back(OutputListReference(output, shape) + "/ " + output.Name +
                           (simulations > 1 ? " (Sim #" + std::to_string(s) + ")" : ""));
    }
  }
  grid.setColHidden(grid.maxCols(), true);
  if (shape.developerKit) grid.setColWidth(1, 0);
  simulations_ = simulations;
  selectedEntry = 0;
  sensInputCount = 0;
}

// Splits the value by sign: -0.4 gives negativePart -0.4, positivePart 0 and barLength 0.4.
// tornadoBars must already be large enough for slot k.
void SensitivityAnalysis::setBar(int32_t k, double value, int32_t input) {
  SensitivityBar& bar = tornadoBars[static_cast<std::size_t>(k)];
  bar.positivePart = value >= 0 ? static_cast<float>(value) : 0.0F;
  bar.negativePart = value < 0 ? static_cast<float>(value) : 0.0F;
  bar.barLength = static_cast<float>(std::fabs(value));
  bar.inputIndex = input;
  bar.barUsed = 1;
}

// sensOutputRequest picks one output by its number, or all of them with -1. The first result of a
// full run fixes the order of the rows, and later ones write into the rows their inputs already
// have. With quiet the current marks are left alone, so an output still at -1 keeps its inputs'
// figures.
void SensitivityAnalysis::CalcSensitivities(ResultLists& lists, SensitivityEngine& engine, const AnalysisShape& shape,
                                            bool quiet, const std::function<void(double)>& progress) {
  if (sensGraphMeasure == 0) sensGraphMeasure = 1;
  const int32_t n = lists.InputCount, outputs = lists.OutputCount;
  const int32_t simulations = std::max(1, shape.simulations);
  // Another number of outputs or simulations moves the value columns. The new layout also sets the
  // rows to 0, which keeps the check below from reusing old ones.
  if (grid.maxCols() != 2 * outputs * simulations + 4) FormatSensitivityGrid(lists, shape);
  if (!quiet)
    for (int32_t o = 1; o <= outputs; ++o) lists.outputs[static_cast<std::size_t>(o)].sensCurrent = 0;
  const int32_t last = grid.maxCols();
  // The rows already hold every input (a single output computed again): each input keeps its row, so that
  // the other outputs' columns stay beside their inputs.
  std::vector<int32_t> rowOf(static_cast<std::size_t>(n) + 1, 0);
  // Reuse needs the hidden column to name the inputs 1 to n once each; a blank, out-of-range or
  // repeated number has the rows written afresh.
  bool rowsAssigned = grid.maxRows() == n + 1 && n > 0;
  for (int32_t row = 1; rowsAssigned && row <= n; ++row) {
    const int32_t input = static_cast<int32_t>(cellValue(grid.text(last, row)));
    if (input < 1 || input > n || rowOf[static_cast<std::size_t>(input)] != 0)
      rowsAssigned = false;
    else
      rowOf[static_cast<std::size_t>(input)] = row;
  }
  if (sensOutputRequest == -1) rowsAssigned = false;

  struct Entry {
    int32_t input = 0;  // record index, from 1
    double regression = 0, correlation = 0;
    bool cantCalc = false;
  };
  for (int32_t j = 1; j <= outputs; ++j) {
    OutputResultRecord& output = lists.outputs[static_cast<std::size_t>(j)];
    for (int32_t s = 1; s <= simulations; ++s) {
      if (progress) progress(static_cast<double>(j) / outputs);
      if (sensOutputRequest != -1 && sensOutputRequest != j) continue;
      tornadoBars.assign(static_cast<std::size_t>(n) + 1, SensitivityBar{});
      // Held between 0 and n, because u sizes the buffers handed to the engine and the
      // correlations go into the first u of n entries.
      const int32_t u = std::clamp(engine.inputsUsed(), 0, n);
      inputsUsed = u;
      std::vector<int32_t> order(static_cast<std::size_t>(u));
      std::vector<double> coefficients(static_cast<std::size_t>(u)), correlations(static_cast<std::size_t>(u));
      double rSquared = 0;
      // No input samples and no iterations in the engine: results read from a file by a program whose engine
      // has not got the run's values. The inputs are listed without figures.
      const bool noValues = u == 0 && samplePairs == 0;
      // The engine counts simulations and outputs from 0 and answers 0 for success. When u is 0
      // the test stops before the call.
      bool failed = u == 0 ||
                    engine.stepwiseRegression(s - 1, j - 1, u, order.data(), coefficients.data(), &rSquared) != 0;
      // The order is the engine's only when it names each input once.
      std::vector<bool> seen(static_cast<std::size_t>(n), false);
      for (int32_t i = 0; !failed && i < u; ++i) {
        const int32_t k = order[static_cast<std::size_t>(i)];
        if (k < 0 || k >= n || seen[static_cast<std::size_t>(k)]) failed = true;
        else seen[static_cast<std::size_t>(k)] = true;
      }
      std::vector<Entry> entries;
      entries.reserve(static_cast<std::size_t>(n));
      if (failed) {
        // Nothing the regression left in its order can be trusted: the inputs in record order.
        std::iota(order.begin(), order.end(), 0);
        for (int32_t k = 1; k <= n; ++k) entries.push_back({k, 0, 0, true});
      } else {
        // Ranked inputs come first, then the remaining ones with zeros, so each input appears
        // once. With n = 3 and order 2, 0 the entries are inputs 3, 1, 2.
        for (int32_t i = 0; i < u; ++i)
          entries.push_back({order[static_cast<std::size_t>(i)] + 1, coefficients[static_cast<std::size_t>(i)], 0, false});
        for (int32_t k = 0; k < n; ++k)
          if (!seen[static_cast<std::size_t>(k)]) entries.push_back({k + 1, 0, 0, false});
      }
      // In both branches above the first u entries follow order, so correlations[i] belongs to
      // entries[i]. A failed regression can therefore still show correlations; if this call fails
      // they stay 0.
      if (u > 0 && engine.rankCorrelations(s - 1, j - 1, u, order.data(), correlations.data()) == 0)
        for (int32_t i = 0; i < u; ++i)
          entries[static_cast<std::size_t>(i)].correlation = correlations[static_cast<std::size_t>(i)];

      rankedInputCount = 0;
      rankedInputs.assign(1, 0);
      sensInputCount = n;
      grid.setMaxRows(n + 1);
      const int32_t col = ValueColumn(j, s, simulations);
      grid.setText(0, n + 1, " ");
      grid.setText(2, n + 1, "R-Squared=");
      grid.setText(col, n + 1, noValues ? "" : failed ? kCantCalc : texts_.singleText(static_cast<float>(rSquared)));
      grid.setText(col + 1, n + 1, "");
      for (int32_t i = 1; i <= n; ++i) {
        const Entry& entry = entries[static_cast<std::size_t>(i - 1)];
        grid.setText(0, i, "#" + std::to_string(i));
        if (!rowsAssigned) {
          const InputResultRecord& input = lists.inputs[static_cast<std::size_t>(entry.input)];
          grid.setText(1, i, InputCellText(input, shape));
          grid.setText(2, i, input.Name);
          grid.setText(3, i, input.FunctionText);
          grid.setText(last, i, std::to_string(entry.input));
          // Recorded while the rows are written, so that the value cells below and later outputs
          // find the row by input number.
          rowOf[static_cast<std::size_t>(entry.input)] = i;
        }
        if (output.sensCurrent != -1) {
          const int32_t row = rowOf[static_cast<std::size_t>(entry.input)];
          grid.setText(col, row, noValues ? "" : entry.cantCalc ? kCantCalc : regressionText(entry.regression));
          grid.setText(col + 1, row, noValues ? "" : correlationText(entry.correlation));
        }
        rankedInputs.push_back(entry.input);
        ++rankedInputCount;
        const double measured = sensGraphMeasure == 2 ? entry.correlation : entry.cantCalc ? 0 : entry.regression;
        // Bars are numbered against the rank: with 5 inputs, rank 1 is bar 5 and rank 5 is bar 1.
        setBar(n - i + 1, measured, entry.input);
      }
      rowsAssigned = true;
    }
    if (sensOutputRequest == -1 || sensOutputRequest == j) output.sensCurrent = -1;
  }
  if (sensOutputRequest == -1) FitSensitivityColumns(shape.developerKit);
  const int32_t k = sensOutputRequest >= 1 ? sensOutputRequest : 1;
  if (k <= outputs) grid.setText(0, 0, CornerHeading(lists.outputs[static_cast<std::size_t>(k)], shape));
  // The output's first simulation: output 2 with 3 simulations is entry 3.
  selectedEntry = std::max(0, (k - 1) * simulations);
  SetSensitivityColumns(sensDisplayMode);
}

// Sorts the rows of the whole grid by one entry's figures and rebuilds bars, ranks and corner from
// them. It returns false and changes nothing when the output is not current, so CalcSensitivities
// has to run first.
bool SensitivityAnalysis::ShowSensitivityRanking(const ResultLists& lists, int32_t entry, const AnalysisShape& shape,
                                                 bool bothShown) {
  const int32_t simulations = std::max(1, shape.simulations);
  const int32_t o = EntryOutput(entry, simulations);
  if (o < 1 || o > lists.OutputCount || lists.outputs[static_cast<std::size_t>(o)].sensCurrent != -1) return false;
  selectedEntry = entry;
  const int32_t r = grid.maxRows() - 1, last = grid.maxCols();
  // With two passes the rows are sorted by correlation and then by regression. The sort is stable,
  // so equal regressions stay in correlation order: regressions 0, 0.5, 0 with correlations 0.2,
  // 0.6, -0.4 put the second row first, then the third, then the first.
  const int passes = inputsUsed < r && sensDisplayMode == 3 && bothShown ? 2 : 1;
  int32_t sortColumn = 0;
  for (int p = 1; p <= passes; ++p) {
    sortColumn = 2 * entry + 4;
    if (sensDisplayMode == 2 || (passes == 2 && p == 1)) sortColumn = 2 * entry + 5;
    std::vector<int32_t> rows(static_cast<std::size_t>(std::max(0, r)));
    std::iota(rows.begin(), rows.end(), 1);
    std::vector<float> key(static_cast<std::size_t>(r) + 1);
    // Size decides, not sign: -0.6 comes before 0.3.
    for (int32_t row = 1; row <= r; ++row)
      key[static_cast<std::size_t>(row)] = static_cast<float>(std::fabs(cellValue(grid.text(sortColumn, row))));
    std::stable_sort(rows.begin(), rows.end(), [&](int32_t a, int32_t b) {
      return key[static_cast<std::size_t>(a)] > key[static_cast<std::size_t>(b)];
    });
    // Columns 1 to the last move with their rows; the rank headings of column 0 stay.
    std::vector<std::vector<std::string>> moved(rows.size());
    // The rows are copied out before the first write, since writing in place would overwrite rows
    // still to be read.
    for (std::size_t t = 0; t < rows.size(); ++t)
      for (int32_t col = 1; col <= last; ++col) moved[t].push_back(grid.text(col, rows[t]));
    for (std::size_t t = 0; t < rows.size(); ++t)
      for (int32_t col = 1; col <= last; ++col)
        grid.setText(col, static_cast<int32_t>(t) + 1, moved[t][static_cast<std::size_t>(col - 1)]);
  }
  tornadoBars.assign(static_cast<std::size_t>(std::max(0, r)) + 1, SensitivityBar{});
  rankedInputs.resize(std::max<std::size_t>(rankedInputs.size(), static_cast<std::size_t>(std::max(0, r)) + 1));
  rankedInputCount = std::max(rankedInputCount, r);
  // An input that is not significant by the measure has no rank and no bar.
  const bool correlation = sortColumn % 2 == 1;
  significantInputs = 0;
  // The rows are sorted by the column tested here, so significant inputs come first and the ranks
  // have no gaps.
  for (int32_t m = 1; m <= r; ++m) {
    const double value = cellValue(grid.text(sortColumn, m));
    const auto input = static_cast<int32_t>(cellValue(grid.text(last, m)));
    const bool counts = significant(value, correlation);
    setBar(r - m + 1, counts ? value : 0, input);
    rankedInputs[static_cast<std::size_t>(r - m + 1)] = input;
    grid.setText(0, m, counts ? "#" + std::to_string(m) : "");
    if (counts) ++significantInputs;
  }
  sensSignificant = significantInputs > 1;
  // The corner names the output of the list entry.
  const std::string& text = outputList.at(static_cast<std::size_t>(entry));
  // "Sheet1!B7/ Profit" gives "Sheet1!B7"; "[Book.xlsx]Sheet1!B7/ Profit" gives the same with
  // Book.xlsx on the next line.
  std::string heading = text.substr(0, text.find('/'));
  if (shape.severalWorkbooks) {
    const auto close = text.find(']');
    const auto open = text.find('[');
    if (close != std::string::npos) {
      const std::string rest = text.substr(close + 1);
      heading = rest.substr(0, rest.find('/')) + "\n" + text.substr(open + 1, close - open - 1);
    }
  }
  grid.setText(0, 0, "Rank\n for \n" + heading);
  return true;
}

// Mode 1 leaves the regression columns, mode 2 the correlation columns, and another value shows
// both. Unhiding first clears what an earlier mode hid.
void SensitivityAnalysis::SetSensitivityColumns(int16_t mode) {
  const int32_t last = grid.maxCols();
  for (int32_t col = 3; col < last; ++col) grid.setColHidden(col, false);
  for (int32_t col = kFirstValueColumn; col < last; ++col) {
    const bool regression = col % 2 == 0;
    if ((mode == 1 && !regression) || (mode == 2 && regression)) grid.setColHidden(col, true);
  }
  grid.setColHidden(last, true);
}

void SensitivityAnalysis::FitSensitivityColumns(bool developerKit) {
  const int32_t last = grid.maxCols();
  for (int32_t col = 0; col <= last; ++col) {
    double width = 0.8 * static_cast<double>(grid.longestLine(col) + 1);
    if (col >= kFirstValueColumn) width = std::min(7.0, std::max(12.0, width) * 0.7);
    if (col == 0) width = 7;
    // A longest line of 30 characters gives 0.8 * 31 = 24.8 and here 19.84; the cap of 25 holds
    // back long names and formulas.
    if (col == 2 || col == 3) width = std::min(25.0, width * 0.8);
    grid.setColWidth(col, width);
  }
  if (developerKit) grid.setColWidth(1, 0);
  grid.setColHidden(last, true);
}

}  // namespace vxkrslts
