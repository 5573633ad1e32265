#include "reports_to_worksheet.h"

#include <strings.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <vexa/automation/errors.h>
#include <vexa/automation/variant.h>
#include <vexa/win/message_box.h>

#include "analysis_windows.h"
#include "graph_server.h"
#include "result_views.h"
#include "results_program.h"
#include "run_display.h"
#include "spreadsheet_chart.h"
#include "vxkrslts/stats/data_grid.h"

namespace vxkrslts {
namespace {

namespace automation = vexa::automation;
using automation::Dispatch;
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

std::shared_ptr<Dispatch> Object(const Variant& value) {
  return value.type() == automation::VariantType::Object ? value.toObject() : nullptr;
}

std::vector<std::string> SheetNames(Dispatch& sheets) {
  std::vector<std::string> names;
  const int32_t count = automation::get(sheets, "Count").toInt32();
  for (int32_t k = 1; k <= count; ++k)
    names.push_back(automation::get(*automation::get(sheets, "Item", {k}).toObject(), "Name").toString());
  return names;
}

// A new sheet at the end of the book, under `wanted` or the first free "wanted (n)".
std::shared_ptr<Dispatch> AddSheet(Dispatch& sheets, const std::string& wanted) {
  const std::string name = UnusedSheetName(wanted, SheetNames(sheets));
  const auto sheet = automation::call(sheets, "Add").toObject();
  automation::put(*sheet, "Name", Variant(name));
  return sheet;
}

// One report into a new sheet at the end of the book, its cells in one write; false when it was cut at the
// sheet's last column.
bool WriteReport(Dispatch& sheets, const WorksheetReport& report) {
  const auto sheet = AddSheet(sheets, report.sheetName);
  const std::size_t rows = report.rows.size();
  const std::size_t width = report.rows.empty() ? 0 : report.rows[0].size();
  const std::size_t columns = std::min(kSheetColumns, width);
  if (rows == 0 || columns == 0) return true;
  automation::VariantArray values({{1, static_cast<int32_t>(rows)}, {1, static_cast<int32_t>(columns)}});
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < columns && c < report.rows[r].size(); ++c)
      values.at({static_cast<int32_t>(r + 1), static_cast<int32_t>(c + 1)}) = CellValue(report.rows[r][c]);
  const std::string area = "A1:" + ColumnLetters(columns - 1) + std::to_string(rows);
  automation::put(*automation::get(*sheet, "Range", {area}).toObject(), "Value", Variant(std::move(values)));
  return width <= kSheetColumns;
}

DataGridShape DataShape(ResultsProgram& program) {
  int32_t simulation = 0, stored = 0;
  RESULTS_ENGINE(program.engine, VXK4_GetSimStats, int16_t(1), program.EngineHandle, &simulation, &stored);
  return {.simulationCount = std::max(1, program.SimulationCount),
          .iterationCount = std::clamp(program.IterationCount, 0, std::max(0, stored)),
          .listBySimulation = program.stored.listBySimulation == 1,
          .inputsKept = program.settings.CollectInputSamples != 0,
          .workbookNames = program.lists.SeveralWorkbooks != 0,
          .sheetNames = program.lists.SeveralSheets != 0,
          .filtered = Views(program).filters.filtersOn == -1,
          .developerKit = Views(program).developerKit};
}

// The data window's columns of one kind of variable, with the engine's values.
WorksheetReport DataReportOf(ResultsProgram& program, bool inputs) {
  const DataGridShape shape = DataShape(program);
  std::vector<DataReportColumn> columns;
  for (const EntryVariable& variable : DataColumns(program.lists, shape)) {
    if (variable.isInput != inputs) continue;
    const auto headings = DataColumnHeadings(program.lists, variable, shape);
    columns.push_back({{headings[0], headings[1], headings[2], headings[3]},
                       Views(program).engine.dataValues(inputs ? 0 : 1, variable.simulation - 1, variable.variable - 1,
                                                        shape.iterationCount)});
  }
  return DataReport(inputs ? "Input Data" : "Output Data", DataRowHeadings(shape), columns);
}

// The sensitivity grid of every output with both measures shown, its rows in the inputs' order rather than
// ranked for the output the window shows (its last column, the inputs' numbers, stays hidden).
WorksheetReport SensitivitiesReport(ResultsProgram& program) {
  EnsureSensitivities(program, 1);
  const TextGrid& ranked = Views(program).sensitivity.grid;
  const int32_t last = ranked.maxCols();
  std::vector<int32_t> order(static_cast<std::size_t>(std::max(0, ranked.maxRows())));
  std::iota(order.begin(), order.end(), 1);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return LeadingNumber(ranked.text(last, a)) < LeadingNumber(ranked.text(last, b));
  });
  TextGrid grid = ranked;
  for (std::size_t k = 0; k < order.size(); ++k)
    for (int32_t col = 0; col <= last; ++col)
      grid.setText(col, static_cast<int32_t>(k) + 1, ranked.text(col, order[k]));
  for (int32_t col = 4; col < last; ++col) grid.setColHidden(col, false);
  return GridReport("Sensitivities", grid, Views(program).texts);
}

// The scenario grid of every output with every kind of value shown.
WorksheetReport ScenariosReport(ResultsProgram& program) {
  if (!program.windows.ReportWindowCurrent[kScenariosWindow])
    FillScenarioWindow(program, *program.windows.reports[kScenariosWindow]);
  TextGrid grid = Views(program).scenarios.grid;
  for (int32_t col = 0; col <= grid.maxCols(); ++col) grid.setColHidden(col, false);
  return GridReport("Scenarios", grid, Views(program).texts);
}

// The graphs of a graph report, each as the graph server draws it for the spreadsheet.
std::vector<SingleGraphRequest> GraphRequests(const ResultsProgram& program, int32_t report) {
  const ResultLists& lists = program.lists;
  const int32_t simulations = std::max(1, program.SimulationCount);
  std::vector<SingleGraphRequest> requests;
  const auto add = [&](bool isOutput, int32_t variable, int16_t graphType) {
    SingleGraphRequest request;
    request.isOutput = isOutput;
    request.varIndex = variable;
    request.graphType = graphType;
    request.graphXLFormat = 1;
    for (request.simIndex = 1; request.simIndex <= simulations; ++request.simIndex) requests.push_back(request);
  };
  if (report == kSummaryGraphsReport) {
    for (int32_t range = 1; range <= lists.OutputRangeCount; ++range)
      for (int32_t o = 1; o <= lists.OutputCount; ++o)
        if (lists.outputs[static_cast<std::size_t>(o)].RangeNumber == range) {
          add(true, o, 5);
          break;
        }
  } else if (report == kOutputGraphsReport) {
    for (int32_t o = 1; o <= lists.OutputCount; ++o) add(true, o, 0);
  } else if (report == kInputGraphsReport) {
    if (program.settings.CollectInputSamples != 0)
      for (int32_t i = 1; i <= lists.InputCount; ++i) add(false, i, 0);
  } else if (report == kTornadoGraphsReport) {
    if (lists.InputCount >= 2)
      for (int32_t o = 1; o <= lists.OutputCount; ++o) add(true, o, 3);
  }
  return requests;
}

const char* GraphReportName(int32_t report) {
  switch (report) {
    case kSummaryGraphsReport: return "Summary Graphs";
    case kOutputGraphsReport: return "Output Graphs";
    case kInputGraphsReport: return "Input Graphs";
    default: return "Tornado Graphs";
  }
}

// Every graph of the report as a chart of the book, each on the sheet the chart add-in makes for it, named
// after the report; the number of charts made.
int32_t WriteGraphReport(ResultsProgram& program, Dispatch& book, Dispatch& sheets, int32_t report) {
  int32_t made = 0;
  GraphServer server(program);
  // The tornado graphs rank the sensitivity grid for their outputs; the window shows its own ranking again.
  const KeptSensitivityRanking kept(program);
  for (const SingleGraphRequest& request : GraphRequests(program, report)) {
    automation::call(book, "Activate");
    const int32_t before = automation::get(sheets, "Count").toInt32();
    // A variable that cannot be graphed so (one value, too few significant inputs) is passed over.
    if (!server.graphSingleResult(request) || !ChartSingleGraphInSpreadsheet(program, true)) continue;
    const int32_t after = automation::get(sheets, "Count").toInt32();
    if (after <= before) continue;
    const auto chart = automation::get(sheets, "Item", {after}).toObject();
    std::vector<std::string> taken = SheetNames(sheets);
    taken.pop_back();
    automation::put(*chart, "Name", Variant(UnusedSheetName(GraphReportName(report), taken)));
    ++made;
  }
  return made;
}

// A copy of the template sheet (its formulas, so that they compute in their new place) at the end of the
// book; false when `source` has no sheet of that name.
bool CopyTemplateSheet(Dispatch* source, Dispatch& sheets, const std::string& name) {
  if (!source || name.empty()) return false;
  std::shared_ptr<Dispatch> from;
  for (int32_t k = 1, count = automation::get(*automation::get(*source, "Worksheets").toObject(), "Count").toInt32();
       k <= count && !from; ++k) {
    const auto sheet = automation::get(*automation::get(*source, "Worksheets").toObject(), "Item", {k}).toObject();
    if (strcasecmp(automation::get(*sheet, "Name").toString().c_str(), name.c_str()) == 0) from = sheet;
  }
  if (!from) return false;
  const auto used = automation::get(*from, "UsedRange").toObject();
  const std::string area = automation::call(*used, "Address").toString();
  const Variant formulas = automation::get(*used, "Formula");
  const auto copy = AddSheet(sheets, automation::get(*from, "Name").toString());
  automation::put(*automation::get(*copy, "Range", {area}).toObject(), "Formula", formulas);
  return true;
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
  if (!program.host.application) {
    Tell(program, "There is no spreadsheet to write the reports to.");
    return false;
  }
  // Report settings that select no report (the dialog's default) give the summary and the detailed statistics.
  const int32_t reports =
      (settings.reports & kWorksheetReports) != 0 ? settings.reports : WorksheetReportSettings().reports;
  ResultViews& views = Views(program);
  if (views.statistics.empty()) RecalcOpenResults(program);
  for (VariableStatistics& entry : views.statistics) CompleteStatistics(program, entry);  // the spread of each too
  const SummaryListShape shape{.severalWorkbooks = program.lists.SeveralWorkbooks != 0,
                               .severalSheets = program.lists.SeveralSheets != 0,
                               .simulationCount = std::max(1, program.SimulationCount),
                               .developerKit = views.developerKit};
  const bool shown = program.mainWindow != nullptr;
  if (shown) SetStatusBar(program, "Writing Reports...", false, false);
  std::vector<std::string> notes;
  try {
    Dispatch& host = *program.host.application;
    // The template sheet is looked for in the workbook that is active when the command starts.
    const std::shared_ptr<Dispatch> active = Object(automation::get(host, "ActiveWorkbook"));
    std::shared_ptr<Dispatch> book = settings.newWorkbook ? nullptr : active;
    if (!book) book = automation::call(*automation::get(host, "Workbooks").toObject(), "Add").toObject();
    const auto sheets = automation::get(*book, "Worksheets").toObject();
    const auto table = [&](const WorksheetReport& report) {
      if (!WriteReport(*sheets, report))
        notes.push_back("The " + report.sheetName + " report shows its first " + std::to_string(kSheetColumns - 1) +
                        " columns of values: a worksheet has " + std::to_string(kSheetColumns) + " columns.");
    };
    for (int32_t report = 1; report <= kTemplateSheetReport; report <<= 1) {
      if ((reports & report) == 0) continue;
      switch (report) {
        case kSimulationSummaryReport: table(SimulationSummaryReport(program.lists, views.statistics, shape)); break;
        case kOutputDataReport: table(DataReportOf(program, false)); break;
        case kInputDataReport:
          if (program.settings.CollectInputSamples != 0 && program.lists.InputCount > 0)
            table(DataReportOf(program, true));
          else
            notes.push_back("The inputs' values were not kept in this simulation: there is no Input Data report.");
          break;
        case kSensitivitiesReport:
        case kScenariosReport:
          if (program.settings.CollectInputSamples != 0 && program.lists.InputCount > 0 &&
              program.lists.OutputCount > 0)
            table(report == kSensitivitiesReport ? SensitivitiesReport(program) : ScenariosReport(program));
          else
            notes.push_back(std::string("The inputs' values were not kept in this simulation: there is no ") +
                            (report == kSensitivitiesReport ? "Sensitivities" : "Scenarios") + " report.");
          break;
        case kDetailedStatisticsReport:
          table(DetailedStatisticsReport(views.statistics, DetailedColumns(program)));
          break;
        case kTemplateSheetReport:
          if (!CopyTemplateSheet(active.get(), *sheets, settings.templateSheet))
            notes.push_back("The template sheet \"" + settings.templateSheet + "\" is not in the active workbook.");
          break;
        default:
          if (WriteGraphReport(program, *book, *sheets, report) == 0)
            notes.push_back(std::string("No graph of the ") + GraphReportName(report) + " report could be made.");
          break;
      }
    }
  } catch (const automation::AutomationError& error) {
    if (shown) SetStatusBar(program, "", true, false);
    Tell(program, std::string("The reports could not be written to the spreadsheet: ") + error.what());
    return false;
  }
  if (shown) SetStatusBar(program, "", true, false);
  if (!notes.empty()) {
    std::string text = notes[0];
    for (std::size_t k = 1; k < notes.size(); ++k) text += "\r" + notes[k];
    Tell(program, text);
  }
  return true;
}

}  // namespace vxkrslts
