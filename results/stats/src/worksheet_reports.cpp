/*
 * Turns statistics, sample data and text grids into worksheet reports, each a sheet name with rows
 * of cells. Cells stay numeric where possible, so the sheet can calculate with them: percentages
 * become fractions, and a number that is not finite becomes a text. Four builders cover the
 * summary list, the detailed statistics, data columns and a plain grid. UnusedSheetName finds a
 * name that does not clash with the sheets already there.
 */
#include "vxkrslts/stats/worksheet_reports.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace vxkrslts {
namespace {

// A value the engine could not give (its error marker) shows as the windows show it.
ReportCell Number(double value) {
  if (!std::isfinite(value)) return std::string("Error!");
  return value;
}

ReportCell Text(const std::string& text) {
  // A blank cell, not a cell holding an empty string.
  if (text.empty()) return std::monostate{};
  return text;
}

// The detailed grid's rows that hold the eight statistics, the mode and the percentiles.
constexpr int kFirstStatisticRow = 4;
// The eight statistics take rows 4 to 11, so the mode follows at 12 and the percentiles from 13.
// These numbers must stay in step with the headings of DetailedRowHeadings.
constexpr int kModeRow = 12;
constexpr int kFirstPercentileRow = 13;

// Compares without regard to case, byte by byte; names of different length never match. The
// unsigned char parameters matter, since tolower is undefined for negative values.
bool SameName(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

}  // namespace

// Writes a heading row and then one row per entry, both limited to the columns the layout shows.
// An entry whose variable is not in the lists makes at() throw.
WorksheetReport SimulationSummaryReport(const ResultLists& lists, const std::vector<VariableStatistics>& entries,
                                        const SummaryListShape& shape) {
  WorksheetReport report{"Simulation Summary", {}};
  const std::vector<GridColumn> layout = SummaryListLayout(shape);
  std::vector<ReportCell> headings;
  for (std::size_t col = 1; col < layout.size(); ++col)
    if (layout[col].shown) headings.emplace_back(layout[col].heading);
  report.rows.push_back(std::move(headings));
  for (const VariableStatistics& entry : entries) {
    const auto v = static_cast<std::size_t>(entry.variable);
    const bool input = entry.isInput;
    const std::string& name = input ? lists.inputs.at(v).Name : lists.outputs.at(v).Name;
    const std::string& workbook = input ? lists.inputs.at(v).WorkbookName : lists.outputs.at(v).WorkbookName;
    const std::string& sheet = input ? lists.inputs.at(v).SheetName : lists.outputs.at(v).SheetName;
    std::string cell = input ? lists.inputs.at(v).Cell : lists.outputs.at(v).Cell;
    // Trims trailing spaces. For a text of spaces alone, npos + 1 wraps to 0 and the whole text
    // goes.
    cell.erase(cell.find_last_not_of(' ') + 1);
    const auto& pairs = input ? lists.inputs.at(v).SimPairs : lists.outputs.at(v).SimPairs;
    // The pair list may be shorter than the simulation number, as it grows only when needed; a
    // default pair then stands in.
    const ListTargetPair pair = static_cast<std::size_t>(entry.simulation) < pairs.size()
                                    ? pairs[static_cast<std::size_t>(entry.simulation)]
                                    : ListTargetPair();
    const SampleStatistics& s = entry.statistics;
    // The order must match the layout's columns 1 to 14, because the column number less 1 picks
    // the cell. The pair percentages run from 0 to 100 and are divided, so 95 is written as 0.95.
    const ReportCell cells[] = {Text(name),
                                Text(workbook),
                                Text(sheet),
                                Text(cell),
                                static_cast<double>(entry.simulation),
                                Number(s.min),
                                Number(s.mean),
                                Number(s.max),
                                Number(entry.x1),
                                Number(pair.lowPercent / 100),
                                Number(entry.x2),
                                Number(pair.highPercent / 100),
                                Number(entry.x2 - entry.x1),
                                Number((pair.highPercent - pair.lowPercent) / 100)};
    std::vector<ReportCell> row;
    for (std::size_t col = 1; col < layout.size(); ++col)
      if (layout[col].shown) row.push_back(cells[col - 1]);
    report.rows.push_back(std::move(row));
  }
  return report;
}

// Builds one column per entry beside the row headings, first from the grid's texts and then with
// real numbers over the statistics, mode and percentile rows.
WorksheetReport DetailedStatisticsReport(
    const std::vector<VariableStatistics>& entries,
    const std::vector<std::array<std::optional<std::string>, kDetailedRows>>& columns) {
  WorksheetReport report{"Detailed Statistics", {}};
  const std::vector<std::string> headings = DetailedRowHeadings(false);
  // Entries and text columns are matched by position; extra ones on either side are left out.
  const std::size_t count = std::min(entries.size(), columns.size());
  report.rows.assign(kDetailedRows, std::vector<ReportCell>(count + 1));
  for (int row = 1; row < kDetailedRows; ++row) report.rows[row][0] = Text(headings[static_cast<std::size_t>(row)]);
  for (std::size_t k = 0; k < count; ++k) {
    // Must run before the numbers are written, or the formatted texts would replace them. Rows
    // without a text stay blank.
    for (int row = 0; row < kDetailedRows; ++row)
      if (const auto& text = columns[k][static_cast<std::size_t>(row)]) report.rows[row][k + 1] = Text(*text);
    const SampleStatistics& s = entries[k].statistics;
    // In the order of the detailed grid's rows, starting at kFirstStatisticRow.
    const double statistics[] = {s.min,      s.max,      s.mean,     s.stdDev,
                                 s.variance, s.skewness, s.kurtosis, static_cast<double>(s.errorCount)};
    for (int n = 0; n < 8; ++n) report.rows[kFirstStatisticRow + n][k + 1] = Number(statistics[n]);
    report.rows[kModeRow][k + 1] = Number(entries[k].mode);
    for (int n = 0; n < kPercentileCount; ++n)
      report.rows[kFirstPercentileRow + n][k + 1] = Number(entries[k].percentiles[static_cast<std::size_t>(n)]);
  }
  return report;
}

WorksheetReport DataReport(const std::string& sheetName, const std::vector<std::string>& rowHeadings,
                           const std::vector<DataReportColumn>& columns) {
  WorksheetReport report{sheetName, {}};
  std::size_t rows = rowHeadings.size();
  // The longest column sets the height, and shorter ones end in blank cells.
  for (const DataReportColumn& column : columns) rows = std::max(rows, column.headings.size() + column.values.size());
  report.rows.assign(rows, std::vector<ReportCell>(columns.size() + 1));
  for (std::size_t row = 0; row < rowHeadings.size(); ++row) report.rows[row][0] = Text(rowHeadings[row]);
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const DataReportColumn& column = columns[k];
    for (std::size_t row = 0; row < column.headings.size(); ++row) report.rows[row][k + 1] = Text(column.headings[row]);
    for (std::size_t i = 0; i < column.values.size(); ++i) {
      const double value = column.values[i];
      // Values start right below the column's own headings: with two headings, the first value is
      // in row 2. Minus infinity marks a filtered sample and is tested first, because Number would
      // turn it into "Error!".
      report.rows[column.headings.size() + i][k + 1] =
          value == -std::numeric_limits<double>::infinity() ? ReportCell(std::string("Filtered")) : Number(value);
    }
  }
  return report;
}

// Copies the visible part of a text grid and turns its texts back into numbers where they can be
// read as such.
WorksheetReport GridReport(const std::string& sheetName, const TextGrid& grid, const NumberTexts& texts) {
  WorksheetReport report{sheetName, {}};
  std::vector<int32_t> shown;
  for (int32_t col = 0; col <= grid.maxCols(); ++col)
    if (!grid.colHidden(col)) shown.push_back(col);
  for (int32_t row = 0; row <= grid.maxRows(); ++row) {
    std::vector<ReportCell> cells;
    for (const int32_t col : shown) {
      const std::string& text = grid.text(col, row);
      const bool percent = !text.empty() && text.back() == '%';
      double value = 0;
      // Row 0 and column 0 hold headings and stay text even when they look like numbers. Elsewhere
      // "12.5%" becomes 0.125, and a text that does not parse is kept as it is.
      if (row > 0 && col > 0 && texts.localeNumber(percent ? text.substr(0, text.size() - 1) : text, value))
        cells.emplace_back(percent ? value / 100 : value);
      else
        cells.push_back(Text(text));
    }
    report.rows.push_back(std::move(cells));
  }
  return report;
}

// Adds the first free number from 2 upwards: with "data" and "Data (2)" taken, "Data" becomes
// "Data (3)". The loop ends because the list of taken names is finite.
std::string UnusedSheetName(const std::string& wanted, const std::vector<std::string>& taken) {
  const auto used = [&](const std::string& name) {
    return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return SameName(t, name); });
  };
  std::string name = wanted;
  for (int n = 2; used(name); ++n) name = wanted + " (" + std::to_string(n) + ")";
  return name;
}

}  // namespace vxkrslts
