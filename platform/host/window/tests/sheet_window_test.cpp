// The host window's Qt form offscreen over a host of this process: the tabs, the grid and the formula bar,
// the Window menu's workbooks, the charts of each kind drawn (build/screenshots/spreadsheet_window_charts.png)
// and File > Save As through the file dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTableWidget>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <optional>

#include "sheet_window.h"
#include "vexa/automation/objects.h"
#include "vexa/excelserver/excel_server.h"
#include "vexa/files/workbook_file.h"
#include "vexa/host/host.h"
#include "vexa/hostwindow/spreadsheet_window.h"
#include "vexa/ui/dialogs.h"
#include "vexa/ui/grid.h"
#include "vexa/ui/tab_strip.h"
#include "vexa/ui/testing.h"
#include "vexa/win/testing.h"

namespace vexa::hostwindow {
namespace {

using host::Value;
namespace testing = ui::testing;

files::ChartRecord chartOf(files::ChartKind kind, const std::string& title) {
  files::ChartRecord chart;
  chart.kind = kind;
  chart.title = title;
  chart.xAxisTitle = "Profit";
  chart.anchor = "E1:L15";
  chart.series.push_back({"Profit", "'Data'!$A$2:$A$6", "'Data'!$B$2:$B$6", {}, {}, "0.0"});
  if (kind != files::ChartKind::Bar)
    chart.series.push_back({"P5", "'Data'!$A$2:$A$6", "'Data'!$C$2:$C$6", {}, {}, {}, true});
  chart.categoriesReversed = kind == files::ChartKind::Bar;
  return chart;
}

TEST(SheetWindowTest, ShowsTheSheetsTheirChartsAndSavesAs) {
  testing::application();
  win::testing::TestEnvironment environment;
  host::Host host;
  host::Workbook& book = host.addWorkbook("Model.xlsx");
  host::Sheet& model = book.addSheet("Model");
  model.setValue(0, 0, Value(4.0));
  model.setFormula(1, 0, "=A1*2");
  host::Sheet& data = book.addSheet("Data");
  const double heights[] = {0.1, 0.3, 0.35, 0.2, -0.05};
  for (uint32_t k = 1; k <= 5; ++k) {
    data.setValue(k, 0, Value(10.0 * k));
    data.setValue(k, 1, Value(heights[k - 1]));
  }
  data.setValue(2, 2, Value(0.35));
  data.addChart(chartOf(files::ChartKind::Column, "Columns"));
  data.addChart(chartOf(files::ChartKind::Bar, "Tornado"));
  data.addChart(chartOf(files::ChartKind::Line, "Lines"));
  data.addChart(chartOf(files::ChartKind::Scatter, "Cumulative"));
  host::Workbook& other = host.addWorkbook("Other.xlsx");
  other.addSheet("Other").setValue(0, 0, Value("other"));
  host.calculate();

  SheetWindow window(host);
  window.refresh();
  window.show();
  testing::settle();
  auto& grid = *window.findChild<ui::Grid*>("SheetGrid");
  auto& tabs = *window.findChild<ui::TabStrip*>("SheetTabs");
  auto& formula = *window.findChild<QLineEdit*>("FormulaBar");
  EXPECT_EQ(window.windowTitle().toStdString(), "Vexa - Model.xlsx");
  ASSERT_EQ(tabs.count(), 2);
  EXPECT_EQ(grid.text(1, 0), "A");
  EXPECT_EQ(grid.text(0, 2), "2");
  EXPECT_EQ(grid.text(1, 2), "8");
  EXPECT_FALSE(grid.cellEditable(1, 2));
  ASSERT_TRUE(testing::clickCell(grid, 1, 2));
  EXPECT_EQ(formula.text().toStdString(), "=A1*2");
  EXPECT_EQ(window.findChild<QLabel*>("CellReference")->text().toStdString(), "A2");
  EXPECT_TRUE(window.findChildren<QWidget*>("SheetChart").empty());

  // The values follow the host.
  model.setValue(0, 0, Value(5.0));
  host.calculate();
  ASSERT_TRUE(testing::waitUntil([&] { return grid.text(1, 2) == "10"; }, 60000));
  // So does the selected cell's formula, rewritten by another program to the same value.
  model.setFormula(1, 0, "=2*A1");
  host.calculate();
  ASSERT_TRUE(testing::waitUntil([&] { return formula.text() == "=2*A1"; }, 60000));
  EXPECT_EQ(grid.text(1, 2), "10");

  ASSERT_TRUE(testing::clickTab(tabs, 1));
  EXPECT_EQ(grid.text(2, 3), "0.3");
  ASSERT_EQ(window.findChildren<QWidget*>("SheetChart").size(), 4u);
  window.resize(1100, 1650);  // every chart in the picture
  testing::settle();
  testing::grabToPng(window, "spreadsheet_window_charts");

  // The Window menu lists the open workbooks.
  auto& toolbar = *window.findChild<ui::Toolbar*>();
  ASSERT_TRUE(testing::clickTool(toolbar, "SheetWindow_Workbook2"));
  EXPECT_EQ(window.windowTitle().toStdString(), "Vexa - Other.xlsx");
  EXPECT_EQ(grid.text(1, 1), "other");
  ASSERT_TRUE(testing::clickTool(toolbar, "SheetWindow_Workbook1"));

  // Save of a workbook without a file asks where; the answer gets the .xlsx extension.
  std::optional<ui::FileDialogRequest> asked;
  const auto target = environment.windowsDirectory() / "saved";
  ui::setFileDialogAnswerer([&](const ui::FileDialogRequest& request) {
    asked = request;
    return std::optional<std::string>(target.string());
  });
  ASSERT_TRUE(testing::clickTool(toolbar, "SheetWindow_Save"));
  ui::setFileDialogAnswerer({});
  ASSERT_TRUE(asked);
  EXPECT_TRUE(asked->save);
  EXPECT_EQ(asked->fileName, "Model.xlsx");
  EXPECT_EQ(window.windowTitle().toStdString(), "Vexa - saved.xlsx");
  const files::WorkbookFile saved = files::readWorkbookFile(target.string() + ".xlsx");
  ASSERT_EQ(saved.sheets.size(), 2u);
  EXPECT_EQ(saved.sheets[1].charts.size(), 4u);

  ASSERT_TRUE(testing::clickTool(toolbar, "SheetWindow_Close"));
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(host.workbooks().size(), 2u) << "closing the window closes no workbook";
}

// File › Save As of one of two open workbooks under another name: the other's formulas that read it name the
// saved file from then on and keep their values.
TEST(SheetWindowTest, SaveAsCarriesTheOtherWorkbooksReferencesToTheNewName) {
  testing::application();
  win::testing::TestEnvironment environment;
  host::Host host;
  host::Sheet& model = host.addWorkbook("Model.xlsx").addSheet("Model");
  host::Workbook& inputs = host.addWorkbook("Inputs.xlsx");
  inputs.addSheet("Sheet1").setValue(0, 0, Value(21.0));
  model.setFormula(0, 0, "='[Inputs.xlsx]Sheet1'!A1*2");
  host.calculate();

  SheetWindow window(host);
  window.refresh();
  window.show();
  testing::settle();
  auto& grid = *window.findChild<ui::Grid*>("SheetGrid");
  auto& formula = *window.findChild<QLineEdit*>("FormulaBar");
  ASSERT_TRUE(testing::chooseMenu(window, "Window › 2 Inputs.xlsx"));
  const auto target = environment.windowsDirectory() / "Renamed.xlsx";
  ui::setFileDialogAnswerer([&](const ui::FileDialogRequest&) { return std::optional<std::string>(target.string()); });
  const bool chosen = testing::chooseMenu(window, "File › Save As...");
  ui::setFileDialogAnswerer({});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(window.windowTitle().toStdString(), "Vexa - Renamed.xlsx");

  ASSERT_TRUE(testing::chooseMenu(window, "Window › 1 Model.xlsx"));
  ASSERT_TRUE(testing::clickCell(grid, 1, 1));
  EXPECT_EQ(formula.text().toStdString(), "=[Renamed.xlsx]Sheet1!A1*2");
  EXPECT_EQ(grid.text(1, 1), "42");
  EXPECT_EQ(model.value(0, 0), Value(42.0));
}

// Application.Interactive false, set by a program that works on the spreadsheet's behalf: the window, shown
// then or already, takes no click until the property is true again.
TEST(SheetWindowTest, TheWindowOfASpreadsheetThatIsNotInteractiveTakesNoInputUntilItIsAgain) {
  testing::application();
  win::testing::TestEnvironment environment;
  host::Host host;
  host::Sheet& sheet = host.addWorkbook("Model.xlsx").addSheet("Model");
  sheet.setValue(0, 0, Value(1.0));
  sheet.setValue(4, 2, Value(2.0));
  excelserver::NoAddinServices services;
  const auto excel = excelserver::makeApplication(host, services, [] {});
  allowWindows();
  automation::put(*excel, "Interactive", false);
  automation::put(*excel, "Visible", true);
  ASSERT_TRUE(windowShown());
  QWidget* window = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->inherits("QMainWindow")) window = top;
  ASSERT_NE(window, nullptr);
  // The window is the window library's own: its grid is reached through Qt's table inside it.
  auto* cells = window->findChild<QTableWidget*>("cells");
  ASSERT_NE(cells, nullptr);
  testing::settle();
  const std::pair<int, int> before{cells->currentRow(), cells->currentColumn()};
  for (const bool interactive : {false, true}) {
    SCOPED_TRACE(interactive);
    automation::put(*excel, "Interactive", interactive);
    EXPECT_EQ(window->isEnabled(), interactive);
    QTest::mouseClick(cells->viewport(), Qt::LeftButton, {}, cells->visualRect(cells->model()->index(4, 2)).center());
    testing::settle();
    EXPECT_FALSE(testing::grabToPng(*window, interactive ? "spreadsheet_window_interactive"
                                                         : "spreadsheet_window_not_interactive")
                     .empty());
    const std::pair<int, int> expected = interactive ? std::pair<int, int>{4, 2} : before;
    EXPECT_EQ(std::make_pair(cells->currentRow(), cells->currentColumn()), expected);
  }
  hideWindow();
}

}  // namespace
}  // namespace vexa::hostwindow
