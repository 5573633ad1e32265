#include "reports_to_worksheet.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <vexa/automation/errors.h>
#include <vexa/automation/variant.h>
#include <vexa/win/message_box.h>

#include "result_views.h"
#include "results_program.h"
#include "run_display.h"

namespace vxkrslts {
namespace {

namespace automation = vexa::automation;
using automation::Variant;

constexpr std::size_t kSheetColumns = 256;

void Tell(const ResultsProgram& program, const std::string& message) {
  vexa::win::messageBox(message, program.ProgramTitle, vexa::win::MB_OK | vexa::win::MB_ICONEXCLAMATION);
}

// "A" for column 0 ... "IV" for 255.
std::string ColumnLetters(std::size_t column) {
  std::string letters(1, static_cast<char>('A' + column % 26));
  if (column >= 26) letters.insert(letters.begin(), static_cast<char>('A' + column / 26 - 1));
  return letters;
}

// A cell as the sheet takes it. The sheet reads a text as typed, so a name that starts like a formula is
// written with the apostrophe that keeps it a text.
Variant CellValue(const ReportCell& cell) {
  if (const auto* number = std::get_if<double>(&cell)) return Variant(*number);
  if (const auto* text = std::get_if<std::string>(&cell))
    return Variant(!text->empty() && (*text)[0] == '=' ? "'" + *text : *text);
  return Variant();
}

std::vector<std::string> SheetNames(automation::Dispatch& sheets) {
  std::vector<std::string> names;
  const int32_t count = automation::get(sheets, "Count").toInt32();
  for (int32_t k = 1; k <= count; ++k)
    names.push_back(automation::get(*automation::get(sheets, "Item", {k}).toObject(), "Name").toString());
  return names;
}

// One report into a new sheet at the end of the book, its cells in one write.
void WriteReport(automation::Dispatch& sheets, const WorksheetReport& report) {
  const std::string name = UnusedSheetName(report.sheetName, SheetNames(sheets));
  const auto sheet = automation::call(sheets, "Add").toObject();
  automation::put(*sheet, "Name", Variant(name));
  const std::size_t rows = report.rows.size();
  const std::size_t columns = std::min(kSheetColumns, report.rows.empty() ? 0 : report.rows[0].size());
  if (rows == 0 || columns == 0) return;
  automation::VariantArray values({{1, static_cast<int32_t>(rows)}, {1, static_cast<int32_t>(columns)}});
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < columns && c < report.rows[r].size(); ++c)
      values.at({static_cast<int32_t>(r + 1), static_cast<int32_t>(c + 1)}) = CellValue(report.rows[r][c]);
  const std::string area = "A1:" + ColumnLetters(columns - 1) + std::to_string(rows);
  automation::put(*automation::get(*sheet, "Range", {area}).toObject(), "Value", Variant(std::move(values)));
}

}  // namespace

bool RunReportsToWorksheet(ResultsProgram& program, const WorksheetReportSettings& settings) {
  if (program.resultsAvailable == 0 || program.lists.OutputCount + program.lists.InputCount == 0) {
    Tell(program, "There are no simulation results to write to a worksheet.");
    return false;
  }
  if (program.runInProgress != 0) {
    Tell(program, "The reports can be written to a worksheet when the simulation has ended.");
    return false;
  }
  if ((settings.reports & kWorksheetReports) == 0) {
    Tell(program, "None of the selected reports can be written to a worksheet from the results window.");
    return false;
  }
  if (!program.host.application) {
    Tell(program, "There is no spreadsheet to write the reports to.");
    return false;
  }
  ResultViews& views = Views(program);
  if (views.statistics.empty()) RecalcOpenResults(program);
  const SummaryListShape shape{.severalWorkbooks = program.lists.SeveralWorkbooks != 0,
                               .severalSheets = program.lists.SeveralSheets != 0,
                               .simulationCount = std::max(1, program.SimulationCount)};
  const std::vector<WorksheetReport> reports =
      WorksheetReports(settings.reports, program.lists, views.statistics, views.detailedColumns, shape);
  const bool shown = program.mainWindow != nullptr;
  if (shown) SetStatusBar(program, "Writing Reports...", false, false);
  std::string cut;
  try {
    automation::Dispatch& host = *program.host.application;
    std::shared_ptr<automation::Dispatch> book;
    if (!settings.newWorkbook) {
      const Variant active = automation::get(host, "ActiveWorkbook");
      if (active.type() == automation::VariantType::Object) book = active.toObject();
    }
    if (!book) book = automation::call(*automation::get(host, "Workbooks").toObject(), "Add").toObject();
    const auto sheets = automation::get(*book, "Worksheets").toObject();
    for (const WorksheetReport& report : reports) {
      WriteReport(*sheets, report);
      if (!report.rows.empty() && report.rows[0].size() > kSheetColumns) cut = report.sheetName;
    }
  } catch (const automation::AutomationError& error) {
    if (shown) SetStatusBar(program, "", true, false);
    Tell(program, std::string("The reports could not be written to the spreadsheet: ") + error.what());
    return false;
  }
  if (shown) SetStatusBar(program, "", true, false);
  if (!cut.empty())
    Tell(program, "The " + cut + " report shows its first " + std::to_string(kSheetColumns - 1) +
                      " variables: a worksheet has " + std::to_string(kSheetColumns) + " columns.");
  return true;
}

}  // namespace vxkrslts
