/*
 * Fills the grids that compare fits: labels go into column 0 and each fit or input gets a column
 * of its own. The blocks are function, statistics, targets, goodness of fit and chi-square bins.
 * Each block's label writer and column writer count their offsets from the same first row, so a
 * change to one layout has to be made in both. For targets, ParseTargetCell reads a typed cell, a
 * SolveTarget function computes the missing half of the pair and WriteTarget shows both.
 */
#include "statistics_display.h"

#include <algorithm>
#include <cmath>

#include <vexa/ui/grid.h>

#include "catalogue.h"
#include "distribution.h"
#include "fit_results.h"
#include "fitting_library.h"
#include "number_text.h"

namespace vxkmodel::DisplayStats {
namespace {

// Either of these bits makes FormatStatistic show the value as not available; any other nonzero
// flag only adds "[est]".
constexpr int kNotAvailableFlags = 2 | 4;

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// The grid as a whole stays editable so that single cells can be opened again. WriteTargetRowNames
// does that, so it has to run after this.
void LockAll(vexa::ui::Grid& grid) {
  grid.setEditable(true);
  for (int col = 1; col <= grid.maxCols(); ++col)
    for (int row = 1; row <= grid.maxRows(); ++row) grid.setCellEditable(col, row, false);
}

void WriteFunctionRowNames(vexa::ui::Grid& grid, int row) {
  grid.setText(0, row, "Function");
  grid.setText(0, row + 1, "Shift");
  for (int i = 1; i <= 5; ++i) grid.setText(0, row + 1 + i, "Parameter " + std::to_string(i));
}

ErrorCode WriteFunctionColumn(vexa::ui::Grid& grid, Distribution* distribution, bool nameRows, int row, int column) {
  if (!distribution) {
    grid.setText(column, row, "No Fit");
    for (int i = 1; i <= 6; ++i) grid.setText(column, row + i, "N/A");
    if (nameRows) {
      WriteFunctionRowNames(grid, row);
      // An earlier distribution with fewer parameters may have hidden these rows.
      for (int i = 2; i <= 6; ++i) grid.setRowHidden(row + i, false);
    }
    return 0;
  }
  DistParamInfo info;
  if (!GetParamInfo(distribution->distID(), info)) return errors::InvalidDistributionType;
  // The numbers as the fit gave them, not rounded for display.
  distribution->DebugNoRounding = true;
  // The rounding switch stays on the distribution itself, so there must be no return between here
  // and the line that turns it off again.
  std::string function;
  distribution->GetAtVexaFunctionString(function, true);
  grid.setText(column, row, function);
  grid.setText(column, row + 1, info.TakesShift ? distribution->ArgDisplayText(kShiftIndex) : "N/A");
  for (int i = 1; i <= 5; ++i) {
    // Parameters count from 1 here, while ParamNames counts from 0.
    const bool present = i <= info.NumParams;
    grid.setText(column, row + 1 + i, present ? distribution->ArgDisplayText(i) : "");
    if (nameRows) {
      grid.setText(0, row + 1 + i, present ? ParamDisplayName(info.ParamNames[static_cast<std::size_t>(i - 1)]) : "");
      // A parameter the family lacks leaves its row empty: it is hidden rather than shown blank.
      grid.setRowHidden(row + 1 + i, !present);
    }
  }
  distribution->DebugNoRounding = false;
  return 0;
}

void WriteStatRowNames(vexa::ui::Grid& grid, int row, bool shortStdDev) {
  static constexpr const char* kNames[] = {"Minimum", "Maximum", "Mean",     "Mode",    "Median",
                                           "",        "Variance", "Skewness", "Kurtosis"};
  for (int i = 0; i < kStatRows; ++i) grid.setText(0, row + i, kNames[i]);
  // Fills the name left empty in the table, the only one with two spellings.
  grid.setText(0, row + 5, shortStdDev ? "Std. Dev" : "Std. Deviation");
}

std::string FormatStatistic(const DistStatsEntry& entry, int mode, double scale) {
  // The flag is checked before the number, so a flagged entry shows N/A even if it carries a
  // value.
  const double value = (entry.flag & kNotAvailableFlags) ? kNotAvailable : entry.value;
  std::string text = FormatNumber(value, mode, scale, 5);
  if (entry.value != kNotAvailable && entry.flag != 0 && value != kNotAvailable) text += " [est]";
  return text;
}

void WriteStatColumn(const DistStatsRecord& stats, double scale, vexa::ui::Grid& grid, int row, int column) {
  // Minimum, Maximum, Mean, Mode, Median and Std. Deviation against the characteristic scale.
  static constexpr int kScaled[] = {8, 9, 0, 4, 5, 7};
  for (int i = 0; i < 6; ++i) grid.setText(column, row + i, FormatStatistic(stats.entries[kScaled[i]], 2, scale));
  // Variance is in squared units, so a scale of 0.1 gives a reference of 0.01. Above 1 the scale
  // itself is used: it is smaller than its square and so asks for at least as many digits.
  grid.setText(column, row + 6, FormatStatistic(stats.entries[1], 2, scale > 1 ? scale : scale * scale));
  // Skewness and kurtosis have no unit, so they take four fixed decimals instead of the scale.
  grid.setText(column, row + 7, FormatStatistic(stats.entries[2], 3, 4));
  grid.setText(column, row + 8, FormatStatistic(stats.entries[3], 3, 4));
}

// Each target takes two rows, percent above X: target 1 sits at row and row + 1, target 3 at row +
// 4 and row + 5. The data cells of these rows are opened for typing as well.
void WriteTargetRowNames(vexa::ui::Grid& grid, int row) {
  for (int k = 1; k <= kTargetCount; ++k) {
    grid.setText(0, row + 2 * k - 2, "Target #" + std::to_string(k) + " (%)");
    grid.setText(0, row + 2 * k - 1, "Target #" + std::to_string(k) + " (X)");
  }
  for (int column = 1; column <= grid.maxCols(); ++column)
    for (int r = row; r < row + kTargetRows; ++r) grid.setCellEditable(column, r, true);
}

void WriteTarget(int k, const TargetRecord& target, double scale, vexa::ui::Grid& grid, int row, int column) {
  // P is held as a fraction and shown as a percentage, 0.05 as 5.00. The special value is passed
  // on unmultiplied, since a hundred times it would no longer be recognised.
  grid.setText(column, row + 2 * k - 2, FormatNumber(target.P == kNotAvailable ? kNotAvailable : target.P * 100, 3, 2, 5));
  grid.setText(column, row + 2 * k - 1, FormatNumber(target.X, 2, scale, 5));
}

int TargetIndexOfRow(int cellRow, int firstRow) {
  // Needed because integer division rounds toward zero: one row above the block, -1 / 2 + 1 would
  // give target 1.
  if (cellRow < firstRow) return 0;
  const int k = (cellRow - firstRow) / 2 + 1;
  return k >= 1 && k <= kTargetCount ? k : 0;
}

bool IsPercentRow(int cellRow, int firstRow) { return (cellRow - firstRow) % 2 == 0; }

// False only means that the cell lies outside the target rows. An empty or unreadable text still
// returns true with value not available, so clearing a cell clears its target. "95 %" in a percent
// row gives 0.95.
bool ParseTargetCell(const std::string& text, int cellRow, int firstRow, int& k, bool& isP, double& value) {
  k = TargetIndexOfRow(cellRow, firstRow);
  if (k == 0) return false;
  isP = IsPercentRow(cellRow, firstRow);
  std::string typed = Trimmed(text);
  if (isP && !typed.empty() && typed.back() == '%') typed = Trimmed(typed.substr(0, typed.size() - 1));
  if (!TextToDouble(typed, value) || IsSpecialValue(value)) value = kNotAvailable;
  if (isP && value != kNotAvailable) value /= 100;
  return true;
}

void SolveTargetFromInput(int32_t inputHandle, TargetRecord& target) {
  const FittingLibrary& lib = Tailrix();
  const bool solvable = inputHandle != 0 && lib.bound;
  // XGiven tells which half was entered; the other is always overwritten, with not available when
  // there is no input, no library or no entered number.
  if (target.XGiven)
    target.P = solvable && target.X != kNotAvailable ? lib.InputXtoP(inputHandle, target.X, 0) : kNotAvailable;
  else
    target.X = solvable && target.P != kNotAvailable ? lib.InputPtoX(inputHandle, target.P) : kNotAvailable;
}

// The counterpart of SolveTargetFromInput for a fitted curve; a null or invalid distribution makes
// the computed half not available.
void SolveTargetFromDistribution(Distribution* distribution, TargetRecord& target) {
  const bool solvable = distribution && distribution->Valid();
  if (target.XGiven)
    target.P = solvable && target.X != kNotAvailable ? distribution->XToP(target.X) : kNotAvailable;
  else
    target.X = solvable && target.P != kNotAvailable ? distribution->PToX(target.P) : kNotAvailable;
}

void WriteGOFRowNames(vexa::ui::Grid& grid, int row, const std::string& title) {
  grid.setText(0, row, title);
  grid.setText(0, row + 1, "P Value");
  grid.setText(0, row + 2, "Rank");
  const FittingLibrary& lib = Tailrix();
  for (int i = 1; i <= 10; ++i) {
    // The library counts its levels from 0. Without it the ten labels are still written, with 0 as
    // the level.
    const double alpha = lib.bound ? lib.GOFCriticalValueIndexToAlpha(static_cast<int16_t>(i - 1)) : 0.0;
    grid.setText(0, row + 2 + i, "C.Val @ " + DoubleToText(alpha, NumberFormat::GeneralNumber));
  }
}

void WriteGOFColumn(vexa::ui::Grid& grid, fitResult* fit, int32_t whichStatistic, int row, int column) {
  // The column is left untouched in these cases. The range test relies on kChiSq and kRMSErr being
  // the lowest and highest statistic numbers.
  if (!fit || !fit->Valid() || whichStatistic < kChiSq || whichStatistic > kRMSErr) return;
  grid.setText(column, row, DoubleToText(fit->testValue(whichStatistic)));
  const std::string pValue = whichStatistic == kRMSErr ? "" : fit->PValueString(whichStatistic, true);
  grid.setText(column, row + 1, pValue.empty() ? "N/A" : pValue);
  grid.setText(column, row + 2, std::to_string(fit->Rank(whichStatistic)));
  // This statistic is given no P value and no critical values, so its column ends at the rank.
  if (whichStatistic == kRMSErr) return;
  for (int i = 1; i <= 10; ++i)
    grid.setText(column, row + 2 + i, DoubleToText(fit->criticalValue(whichStatistic, i, true)));
}

void WriteBinRowNames(vexa::ui::Grid& grid, int row, int numBins) {
  if (numBins <= 0) {
    // Without bins the grid ends above the block, so even the "# Bins" row goes.
    grid.setMaxRows(row - 1);
    return;
  }
  // One count row and four rows per bin: with row 20 and 2 bins the grid ends at row 28. The rows
  // have to exist before their labels are written.
  grid.setMaxRows(row + 4 * numBins);
  grid.setText(0, row, "# Bins");
  for (int i = 1; i <= numBins; ++i) {
    const std::string bin = "Bin #" + std::to_string(i);
    grid.setText(0, row + 4 * i - 3, bin + " Min");
    grid.setText(0, row + 4 * i - 2, bin + " Max");
    grid.setText(0, row + 4 * i - 1, bin + " Input");
    grid.setText(0, row + 4 * i, bin + " Fit");
  }
}

void WriteBinColumn(vexa::ui::Grid& grid, int row, int column, fitResult* fit) {
  if (!fit) return;
  const int bins = fit->ChiSqNumBins();
  grid.setText(column, row, bins > 0 ? std::to_string(bins) : "N/A");
  if (bins <= 0) return;
  // Dividing by the bin count brings the reference near the width of a bin, so that neighbouring
  // limits stay distinguishable: a scale of 10 with 20 bins gives 0.5.
  const double scale = CharacteristicScale(fit->Dist()) / bins;
  for (int i = 1; i <= bins; ++i) {
    double low = 0, high = 0, actual = 0, theoretical = 0;
    // A failing bin ends the column, and the bins written before it stay.
    if (fit->GetChiSqBinInfo(i, low, high, actual, theoretical) != 0) return;
    grid.setText(column, row + 4 * i - 3, FormatNumber(low, 2, scale, 5));
    grid.setText(column, row + 4 * i - 2, FormatNumber(high, 2, scale, 5));
    grid.setText(column, row + 4 * i - 1, DoubleToText(actual, NumberFormat::GeneralNumber));
    grid.setText(column, row + 4 * i, FormatNumber(theoretical, 3, 2, 5));
  }
}

}  // namespace vxkmodel::DisplayStats
