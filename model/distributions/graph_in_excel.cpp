/*
 * Packs a graph's chart data into 1-based arrays and has the spreadsheet draw it. CreateChart
 * first runs the loader macro and compares the name it answers with the expected add-in, then
 * brings the spreadsheet forward, fills in the fixed chart elements, and passes the packed
 * arguments to the add-in's macro. Matrices are stored column by column, one column per series,
 * both here and in the arrays sent. Automation errors do not leave CreateChart; they become error
 * codes.
 */
#include "graph_in_excel.h"

#include <strings.h>

#include <chrono>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>

#include "graph_definition.h"

namespace vxkmodel {
namespace {

using vexa::automation::ArrayBound;
using vexa::automation::Variant;
using vexa::automation::VariantArray;

// The chart add-in workbook: the only workbook whose "createChart" the program runs, whatever its loader
// answers.
constexpr char kChartAddin[] = "corvgraph.xla";

Variant Vector(const Variant* values, std::size_t count) {
  return Variant(VariantArray::vector(std::vector<Variant>(values, values + count), 1));
}

// A rows x columns array from 1, its elements by column (first index fastest).
Variant Table(std::vector<Variant> byColumn, int rows, int columns) {
  return Variant(VariantArray::fromElements({ArrayBound{1, rows}, ArrayBound{1, columns}}, std::move(byColumn)));
}

Variant DoubleTable(const std::vector<double>& byColumn, int rows, int columns) {
  std::vector<Variant> elements;
  elements.reserve(byColumn.size());
  for (double v : byColumn) elements.emplace_back(v);
  return Table(std::move(elements), rows, columns);
}

}  // namespace

// A single curve still gets two columns, so its tables hold 2 x 16 settings and 2 x 500 points,
// the second column left at its initial values.
GraphChartData::GraphChartData(int series)
    : columns_(std::max(series, 2)),
      series_(static_cast<std::size_t>(kSeriesRows * columns_)),
      x_(static_cast<std::size_t>(kMaxPoints * columns_)),
      y_(static_cast<std::size_t>(kMaxPoints * columns_)) {}

// Column by column, both indices from 1: row 3 of series 2 is element 1 * 16 + 2 = 18. An index
// past the end throws.
Variant& GraphChartData::Series(int row, int series) {
  return series_.at(static_cast<std::size_t>((series - 1) * kSeriesRows + (row - 1)));
}

std::vector<Variant> GraphChartData::Arguments() const {
  return {Vector(chart_.data(), chart_.size()),
          Table(series_, kSeriesRows, columns_),
          Variant(std::string()),
          DoubleTable(x_, kMaxPoints, columns_),
          DoubleTable(y_, kMaxPoints, columns_),
          Vector(xDelValues_.data(), xDelValues_.size()),
          Vector(yDelValues_.data(), yDelValues_.size()),
          Vector(xDelLabels_.data(), xDelLabels_.size()),
          Vector(yDelLabels_.data(), yDelLabels_.size()),
          Variant(int16_t(1)),
          Variant(int16_t(1))};
}

ErrorCode CreateChart(GraphOwner& owner, GraphChartData& chart) {
  const std::shared_ptr<vexa::automation::Dispatch> spreadsheet = owner.Spreadsheet();
  if (!spreadsheet) return errors::NoSpreadsheet;
  std::string addin;
  try {
    const std::string workbook = owner.AddinWorkbookName();
    const Variant answer = vexa::automation::call(
        *spreadsheet, "Run", {Variant((workbook.empty() ? "" : workbook + "!") + "LoadCorvGraphAddIn")});
    // An answer that is not a string leaves the name empty, as a failed call does, and the check
    // below then refuses it.
    if (answer.type() == vexa::automation::VariantType::String) addin = answer.toString();
  } catch (const vexa::automation::AutomationError&) {
  }
  // A loader that answers no name, or another workbook's, loads no chart add-in.
  if (addin.size() != sizeof kChartAddin - 1 || strcasecmp(addin.c_str(), kChartAddin) != 0)
    return errors::ChartAddinNotLoaded;
  // Done only once the add-in's name is accepted, so a failed load leaves the windows as they
  // were.
  owner.BringSpreadsheetForward();
  chart.Chart(1) = Variant(int16_t(200));
  chart.Chart(2) = Variant(int16_t(0));
  chart.Chart(3) = Variant(std::string());
  for (int element : {13, 14, 24, 25, 26}) chart.Chart(element) = Variant(int16_t(0));
  chart.Chart(33) = Variant(std::string());
  try {
    // Making a chart of many points may keep the spreadsheet busy for long.
    const vexa::automation::ScopedCallTimeout timeout{std::chrono::milliseconds(kChartCallTimeoutMs)};
    // Arguments copies the arrays, so the chart elements above have to be set before this call.
    const std::vector<Variant> a = chart.Arguments();
    const Variant result = vexa::automation::call(
        *spreadsheet, "Run", {addin + "!createChart", a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]});
    // Only an explicit False means failure; a result of another type counts as a chart made.
    if (result.type() == vexa::automation::VariantType::Boolean && !result.toBool()) return errors::ChartNotCreated;
  } catch (const vexa::automation::AutomationError&) {
    return errors::ChartNotCreated;
  }
  return 0;
}

}  // namespace vxkmodel
