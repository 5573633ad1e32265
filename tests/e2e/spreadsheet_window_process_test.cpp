// The host's own window in `vexa open`, as a user meets it: after a run, the results program's reports are
// written into the workbook and one of its graphs is made a chart through Graph in Excel; the host's window
// shows the chart sheet with the chart drawn (build/screenshots/spreadsheet_window.png), and its File > Save
// As, answered through the test kit's dialog answers, writes the workbook with the report sheets and the
// chart, read back here. Save of the unchanged workbook leaves the file as it was.
#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <vexa/automation/objects.h>
#include <vexa/files/workbook_file.h>
#include <vexa/ui/probe_client.h>
#include <vexa/ui/testing.h>

#include "open_and_simulate.h"
#include "open_book_test.h"

namespace {

using vexa::automation::call;
using vexa::automation::get;
using vexa::automation::put;
using vexa::automation::Variant;
using vexa::ui::testing::ended;
using vexa::ui::testing::readFile;
using vexa::ui::testing::waitUntil;

// The report settings' bits of the simulation summary and of the detailed statistics.
constexpr int32_t kSummaryAndStatisticsReports = (1 << 0) | (1 << 5);

class SpreadsheetWindowProcessTest : public vxkrslts::testing::OpenBookTest {
 protected:
  bool hasSheet(const std::string& name) {
    const auto sheets = get(*get(*excel_, "ActiveWorkbook").toObject(), "Worksheets").toObject();
    for (int32_t k = 1; k <= get(*sheets, "Count").toInt32(); ++k)
      if (get(*get(*sheets, "Item", {k}).toObject(), "Name").toString() == name) return true;
    return false;
  }
  bool act(const std::string& name, const std::string& steps) { return ActUntilDone(name, steps); }
};

TEST_F(SpreadsheetWindowProcessTest, GraphInExcelAndReportsShowInTheHostsWindowAndAreSavedFromIt) {
  const auto book = environment_.windowsDirectory() / "fit.csv";
  std::ofstream(book) << "\"=VexaNormal(100,10)\",\"=VexaOutput(\"\"Total\"\")+A1*2\"\n";
  excel_ = vxkrslts::testing::OpenAndSimulate(host_, book, probe_->folder());
  ASSERT_TRUE(excel_) << "the run in vexa open";

  // Reports to Worksheet, into the model's workbook.
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaModelEvent_GenerateReportsNow", kSummaryAndStatisticsReports, false}),
            Variant(true));
  ASSERT_TRUE(hasSheet("Simulation Summary"));
  ASSERT_TRUE(hasSheet("Detailed Statistics"));

  // Show Excel Window, as the results and model programs' command runs it: the host's window comes up.
  EXPECT_EQ(get(*excel_, "Visible"), Variant(false));
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ShowExcelWindow"}), Variant(true));
  EXPECT_EQ(get(*excel_, "Visible"), Variant(true));
  const auto snapshot = [&](const std::string& name) {
    std::string shown;
    waitUntil(
        [&, k = 0]() mutable {
          shown = probe_->snapshot(name + "-" + std::to_string(++k), host_.processId()).value_or("");
          if (shown.find("window\tVexa - fit.csv\n") == std::string::npos) return false;
          Keep(shown, name + "-" + std::to_string(k), "Vexa - fit.csv", name);
          return true;
        },
        60000);
    return shown;
  };
  EXPECT_NE(snapshot("spreadsheet_window_model").find("window\tVexa - fit.csv\n"), std::string::npos);

  // A histogram of the output from the results window's tree, then its Graph in Excel: the chart add-in draws
  // the chart on a new sheet, which the host's window shows.
  ASSERT_TRUE(act("histogram", "select\to1_Total\nclick\tID_NewGraphHisto\n"));
  ASSERT_TRUE(act("graph-in-excel", "click\tID_GraphInXL\n"));
  ASSERT_TRUE(waitUntil([&] { return hasSheet("Chart1"); }, 60000));
  EXPECT_NE(snapshot("spreadsheet_window").find("window\tVexa - fit.csv\n"), std::string::npos);

  // File > Save: a workbook read from a .csv file is saved as .xlsx, so Save asks where (the Save As dialog);
  // the test kit answers it with the file's name.
  const auto saved = environment_.windowsDirectory() / "saved" / "fit.xlsx";
  std::filesystem::create_directories(saved.parent_path());
  std::ofstream(probe_->folder() / "answers.txt") << saved.string() << "\n";
  ASSERT_TRUE(act("save", "click\tSheetWindow_Save\n"));
  ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(saved); }, 60000));
  EXPECT_NE(readFile(probe_->folder() / "boxes.txt").find("Save As\tfit.xlsx\n"), std::string::npos)
      << readFile(probe_->folder() / "boxes.txt");

  const vexa::files::WorkbookFile file = vexa::files::readWorkbookFile(saved);
  std::vector<std::string> names;
  for (const auto& sheet : file.sheets) names.push_back(sheet.name);
  EXPECT_EQ(names, (std::vector<std::string>{"fit", "Simulation Summary", "Detailed Statistics", "Chart1"}));
  const auto& chartSheet = file.sheets.back();
  ASSERT_EQ(chartSheet.charts.size(), 1u);
  const vexa::files::ChartRecord& chart = chartSheet.charts.front();
  EXPECT_NE(chart.title.find("Total"), std::string::npos) << chart.title;
  ASSERT_FALSE(chart.series.empty());
  EXPECT_EQ(chart.series.front().values.rfind("'Chart1'!", 0), 0u) << chart.series.front().values;
  EXPECT_FALSE(chart.series.front().valueCache.empty());
  EXPECT_FALSE(file.sheets[1].cells.empty()) << "the summary report's cells";

  // Save again with nothing changed: the file stays as it was written (Save now goes to it, no dialog).
  const std::string bytes = readFile(saved);
  const auto written = std::filesystem::last_write_time(saved);
  ASSERT_TRUE(act("save-again", "click\tSheetWindow_Save\n"));
  EXPECT_EQ(readFile(saved), bytes);
  EXPECT_EQ(std::filesystem::last_write_time(saved), written);
  EXPECT_FALSE(std::filesystem::exists(probe_->folder() / "answers.txt")) << "the answer was taken once";

  // Save As, cancelled: nothing is written; then under another name.
  std::ofstream(probe_->folder() / "answers.txt") << "\n";
  ASSERT_TRUE(act("save-as-cancelled", "click\tSheetWindow_SaveAs\n"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(saved.parent_path()), {}), 1) << "one file in the folder";
  const auto copy = saved.parent_path() / "copy";
  std::ofstream(probe_->folder() / "answers.txt") << copy.string() << "\n";
  ASSERT_TRUE(act("save-as", "click\tSheetWindow_SaveAs\n"));
  ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(copy.string() + ".xlsx"); }, 60000))
      << "the host writes .xlsx files: the extension is added";
  EXPECT_EQ(vexa::files::readWorkbookFile(copy.string() + ".xlsx").sheets.size(), 4u);

  // The grid is a viewer: no cell can be typed into.
  EXPECT_NE(probe_->act("type", "cell\tSheetGrid\t1\t1\t5\n", 60000).find("cannot be typed into"), std::string::npos);

  // File > Close closes the window, not the workbook; Show Excel Window brings it back.
  ASSERT_TRUE(act("close", "click\tSheetWindow_Close\n"));
  EXPECT_TRUE(waitUntil([&] { return get(*excel_, "Visible") == Variant(false); }, 60000));
  EXPECT_TRUE(hasSheet("Chart1"));
  put(*excel_, "Visible", Variant(true));
  EXPECT_EQ(get(*excel_, "Visible"), Variant(true));

  // A workbook added or activated over the object model is the one the window shows.
  const auto books = get(*excel_, "Workbooks").toObject();
  const std::string added = get(*call(*books, "Add").toObject(), "Name").toString();
  const auto titled = [&](const std::string& title) {
    return waitUntil(
        [&, k = 0]() mutable {
          const std::string shown = probe_->snapshot(title + "-" + std::to_string(++k), host_.processId()).value_or("");
          return shown.find("window\tVexa - " + title + "\n") != std::string::npos;
        },
        60000);
  };
  EXPECT_TRUE(titled(added));
  // Saved as another file above, the book is that file.
  call(*get(*books, "Item", {"copy.xlsx"}).toObject(), "Activate");
  EXPECT_TRUE(titled("copy.xlsx"));
}

// The example book as its file holds it: its formulas without values. Opened in `vexa open`, before any run, the
// host's window shows every formula's value as the book calculates on opening (the distribution functions give
// their expected values outside a run); opening and ending the session leave the file byte for byte.
TEST_F(SpreadsheetWindowProcessTest, AnOpenedBookShowsItsFormulasValuesBeforeAnyRun) {
  const auto book = environment_.windowsDirectory() / "business_model.xlsx";
  std::filesystem::copy_file(std::filesystem::path(VEXA_SOURCE) / "examples/business_model.xlsx", book);
  const std::string bytes = readFile(book);
  ASSERT_TRUE(OpenBook(book));
  put(*excel_, "Visible", Variant(true));
  std::vector<std::vector<std::string>> grid;
  std::string shown;
  EXPECT_TRUE(waitUntil(
      [&, k = 0]() mutable {
        shown = probe_->snapshot("opened-" + std::to_string(++k), host_.processId()).value_or("");
        grid = vexa::ui::testing::snapshotGrid(shown, "SheetGrid", vexa::ui::testing::TrailingTab::EmptyCell);
        return grid.size() > 15 && grid[4].size() > 2;
      },
      60000))
      << shown;
  // The heading row comes first and the row numbers stand in the first column: B4 is grid[4][2].
  const auto number = [&](int row) {
    const std::string text = row < int(grid.size()) && grid[row].size() > 2 ? grid[row][2] : "";
    double value = NAN;
    std::istringstream(text) >> value;
    return value;
  };
  // Expected values: normal 100000; triangular (0.05 + 0.1 + 0.2) / 3; uniform (18 + 24) / 2; lognormal 12;
  // PERT (-0.02 + 4·0.04 + 0.12) / 6. The discrete launch cost and the net present value are shown, and the profit
  // follows from the launch cost shown.
  const double share = 0.35 / 3, units = 100000 * share, margin = 21.0 - 12.0;
  const struct {
    int row;
    double value;
  } kCells[] = {{4, 100000}, {5, share}, {6, 21}, {7, 12}, {9, 0.26 / 6}, {13, units}, {14, units * margin - number(8)}};
  for (const auto& cell : kCells)
    EXPECT_NEAR(number(cell.row), cell.value, 1e-6 * std::fabs(cell.value)) << "B" << cell.row << "\n" << shown;
  for (const int row : {8, 15}) EXPECT_FALSE(std::isnan(number(row))) << "B" << row << "\n" << shown;

  call(*excel_, "Run", {"Vexa.xla!VexaCommand_Exit"});
  excel_.reset();
  EXPECT_TRUE(waitUntil([&] { return host_.state() == QProcess::NotRunning; }, 60000));
  EXPECT_EQ(readFile(book), bytes) << "the book's file is left as it was";
}

// A book as a user writes it: blanks, a line break, quotes a reference does not need, lower and mixed case,
// numbers in the forms typed. A run started from the add-in workbook under manual calculation gives every formula
// back as written and leaves the calculation manual; the vary processing's progress reaches the object model's
// StatusBar and the status bar of the host's window (build/screenshots/spreadsheet_window_status.png).
TEST_F(SpreadsheetWindowProcessTest, ARunKeepsTheUsersFormulasAndCalculationAndProgressShowsInTheStatusBar) {
  const std::vector<std::pair<std::string, std::string>> written = {
      {"A1", "=VexaNormal(10, 2)"},
      {"A2", "= VexaPert( 0 , 1 , 2 )\n  +  VexaTriang(0,1,2)"},
      {"A3", "=vexauniform(0,1)+'Model'!B1*1E+3+1.50"},
      {"A4", "=VexaNormal(b1,2)+sum(b1:b3)"},
      {"A5", "=Sum( aB1:Ab$3 )+vexaNormal(1,2)*True+model!aA:Bb"},
      {"C1", "=VexaOutput( \"Total\" ) + A1 + A2 + A3 + a4"},
      {"C2", "=SUM( 1 , 2 )"},
  };
  const auto cellOf = [](const std::string& a1) {
    return std::pair<uint32_t, uint16_t>{uint32_t(std::stoul(a1.substr(1)) - 1), uint16_t(a1[0] - 'A')};
  };
  const auto cell = [](uint32_t row, uint16_t column, std::string formula, vexa::files::CellValue value) {
    vexa::files::CellRecord record;
    record.row = row;
    record.column = column;
    record.formula = std::move(formula);
    record.value = std::move(value);
    return record;
  };
  vexa::files::WorkbookFile model;
  model.sheets.emplace_back().name = "Model";
  for (const auto& [a1, formula] : written) {
    const auto [row, column] = cellOf(a1);
    model.sheets[0].cells.push_back(cell(row, column, formula, {}));
  }
  model.sheets[0].cells.push_back(cell(0, 1, "", 5.0));
  std::sort(model.sheets[0].cells.begin(), model.sheets[0].cells.end(),
            [](const auto& a, const auto& b) { return std::pair(a.row, a.column) < std::pair(b.row, b.column); });
  const auto book = environment_.windowsDirectory() / "model.xlsx";
  vexa::files::writeXlsx(model, book);
  // 25 vary functions in a book of their own.
  vexa::files::WorkbookFile varied;
  varied.sheets.emplace_back().name = "Vary";
  for (uint32_t row = 0; row < 25; ++row) varied.sheets[0].cells.push_back(cell(row, 0, "=VexaVary(10,8,12)*2", {}));
  const auto varyBook = environment_.windowsDirectory() / "vary.xlsx";
  vexa::files::writeXlsx(varied, varyBook);

  ASSERT_TRUE(OpenBook(book));
  put(*excel_, "Calculation", Variant(-4135));  // manual
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_AsyncStartSimulation"}), Variant(true));
  ASSERT_EQ(vxkrslts::testing::EndedRunStatus(*excel_, 300000), Variant(0.0)) << "the run";
  EXPECT_EQ(get(*excel_, "Calculation"), Variant(-4135));
  const auto sheet = get(*get(*excel_, "ActiveWorkbook").toObject(), "ActiveSheet").toObject();
  for (const auto& [a1, formula] : written)
    EXPECT_EQ(get(*get(*sheet, "Range", {a1}).toObject(), "Formula"), Variant(formula)) << a1;
  const auto copy = environment_.windowsDirectory() / "copy.xlsx";
  call(*get(*excel_, "ActiveWorkbook").toObject(), "SaveCopyAs", {copy.string()});
  const vexa::files::WorkbookFile saved = vexa::files::readWorkbookFile(copy);
  for (const auto& cell : model.sheets[0].cells) {
    const auto same = std::find_if(saved.sheets[0].cells.begin(), saved.sheets[0].cells.end(),
                                   [&](const auto& c) { return c.row == cell.row && c.column == cell.column; });
    ASSERT_NE(same, saved.sheets[0].cells.end());
    EXPECT_EQ(same->formula, cell.formula) << cell.row << "," << cell.column;
  }

  // The vary processing of the other book: its progress line after the 20th function stays in the status bar.
  call(*get(*excel_, "Workbooks").toObject(), "Open", {varyBook.string()});
  EXPECT_EQ(get(*excel_, "StatusBar"), Variant(false)) << "the host's own text";
  EXPECT_EQ(call(*excel_, "Run", {"xVexaProcessVaryFuncs", 2}), Variant(0.0));
  EXPECT_EQ(get(*excel_, "Calculation"), Variant(-4135));
  const std::string status = get(*excel_, "StatusBar").toString();
  EXPECT_TRUE(status.ends_with(": 20 of 25 VEXA functions processed.")) << status;
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ShowExcelWindow"}), Variant(true));
  std::string shown;
  EXPECT_TRUE(waitUntil(
      [&, k = 0]() mutable {
        shown = probe_->snapshot("status-" + std::to_string(++k), host_.processId()).value_or("");
        if (shown.find("window\tVexa - vary.xlsx\n") == std::string::npos ||
            shown.find("status\t" + status + "\n") == std::string::npos)
          return false;
        Keep(shown, "status-" + std::to_string(k), "Vexa - vary.xlsx", "spreadsheet_window_status");
        return true;
      },
      60000))
      << shown;
}

// The host of `vexa serve` (and the worker hosts, which it is) has no window: made visible and asked to show it,
// it loads no window library.
TEST_F(SpreadsheetWindowProcessTest, AServedHostShowsNoWindowAndLoadsNoWindowLibrary) {
  host_.start(VEXA_PROGRAM, {"serve"});
  ASSERT_TRUE(host_.waitForStarted(60000));
  std::shared_ptr<vexa::automation::Dispatch> excel;
  ASSERT_TRUE(waitUntil(
      [&] {
        try {
          excel = vexa::automation::getObject("Excel.Application");
        } catch (const std::exception&) {
        }
        return excel != nullptr;
      },
      60000));
  put(*excel, "Visible", Variant(true));
  EXPECT_EQ(get(*excel, "Visible"), Variant(true)) << "kept for the clients that read it";
  call(*excel, "Run", {"Vexa.xla!VexaCommand_ShowExcelWindow"});  // the host's window registry's focus alone
  const std::string mapped = readFile("/proc/" + std::to_string(host_.processId()) + "/maps");
  ASSERT_FALSE(mapped.empty());
  EXPECT_EQ(mapped.find("vexa_host_window_view"), std::string::npos);
  EXPECT_EQ(mapped.find("libQt6Widgets"), std::string::npos);
  call(*excel, "Quit");
  EXPECT_TRUE(ended(host_, 60000));
}

}  // namespace
