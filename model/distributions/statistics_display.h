// The writers of the model program's statistics grids: the function block of a distribution (its worksheet
// function, shift and parameters), the nine summary statistics, the ten targets of a summary (a probability
// or a value, the other side solved), the goodness-of-fit blocks and the chi-square bins of a fit. The Define
// Distribution, Fit Results and Fit Summary windows share them. Row 0 holds column titles, column 0 row
// titles; rows and columns of values count from 1.
#pragma once

#include <cstdint>
#include <string>

#include <tailrix.h>

#include "error_codes.h"

namespace vexa::ui {
class Grid;
}

namespace vxkmodel {

class Distribution;
class fitResult;

// One target: with XGiven the value X is given and P = P(X <= x) solved, otherwise P is given and X solved.
// 1.01E+300 is not available.
struct TargetRecord {
  bool XGiven = false;
  double X = 1.01e300;
  double P = 1.01e300;
};

namespace DisplayStats {

inline constexpr int kFunctionRows = 7, kStatRows = 9, kTargetCount = 10, kTargetRows = 20, kGOFRows = 13;

// Every cell kept from the user's typing; rows that take typing are given back by their writers.
void LockAll(vexa::ui::Grid& grid);
// "Function", "Shift", "Parameter 1".."Parameter 5" from `row`.
void WriteFunctionRowNames(vexa::ui::Grid& grid, int row);
// The distribution's worksheet function at `row`, its shift (or "N/A") and its parameters below; "No Fit"
// and "N/A" without a distribution. With `nameRows` the row titles become the family's parameter names and
// rows of the parameters the family lacks are emptied and hidden. -4500 when the family is unknown.
ErrorCode WriteFunctionColumn(vexa::ui::Grid& grid, Distribution* distribution, bool nameRows, int row, int column);
// "Minimum", "Maximum", "Mean", "Mode", "Median", "Std. Deviation" (or "Std. Dev"), "Variance", "Skewness",
// "Kurtosis".
void WriteStatRowNames(vexa::ui::Grid& grid, int row, bool shortStdDev = false);
void WriteStatColumn(const DistStatsRecord& stats, double scale, vexa::ui::Grid& grid, int row, int column);
// An entry whose flag says not available (2 or 4) is "N/A"; an estimated one gets " [est]".
std::string FormatStatistic(const DistStatsEntry& entry, int mode, double scale);

// "Target #k (%)" and "Target #k (X)" for k = 1..10 from `row`; those rows are left editable.
void WriteTargetRowNames(vexa::ui::Grid& grid, int row);
// P as a percentage at row + 2k - 2, X with the scale at row + 2k - 1.
void WriteTarget(int k, const TargetRecord& target, double scale, vexa::ui::Grid& grid, int row, int column);
// 1..10, or 0 for a row outside the targets.
int TargetIndexOfRow(int cellRow, int firstRow);
bool IsPercentRow(int cellRow, int firstRow);
// A typed target: k and which side; "50" and "50%" on a percent row are 0.5; a text that is no number gives
// 1.01E+300. False for a row that is no target row.
bool ParseTargetCell(const std::string& text, int cellRow, int firstRow, int& k, bool& isP, double& value);
void SolveTargetFromInput(int32_t inputHandle, TargetRecord& target);
void SolveTargetFromDistribution(Distribution* distribution, TargetRecord& target);

// `title`, "P Value", "Rank" and "C.Val @ " with each of the ten significance levels.
void WriteGOFRowNames(vexa::ui::Grid& grid, int row, const std::string& title);
// The test value, p-value, rank and (except for the RMS error) the ten critical values of a valid fit.
void WriteGOFColumn(vexa::ui::Grid& grid, fitResult* fit, int32_t whichStatistic, int row, int column);
// "# Bins" and four rows per bin; the grid ends at row - 1 without bins.
void WriteBinRowNames(vexa::ui::Grid& grid, int row, int numBins);
void WriteBinColumn(vexa::ui::Grid& grid, int row, int column, fitResult* fit);

}  // namespace DisplayStats
}  // namespace vxkmodel
