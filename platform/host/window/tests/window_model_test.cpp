// The host window's core without a screen: which workbooks and sheets it lists and shows, the grid's texts
// and the formula bar, the charts' points as the cells hold them now, and saving (a file that holds the
// workbook already is left as it was).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "vexa/files/workbook_file.h"
#include "vexa/host/host.h"
#include "vexa/hostwindow/spreadsheet_window.h"
#include "vexa/hostwindow/window_model.h"
#include "vexa/win/testing.h"

namespace vexa::hostwindow {
namespace {

using host::Host;
using host::Value;

// Opened in binary so that line ends and zero bytes come through as stored. A file that can't be
// opened gives an empty string rather than an error, the same as an empty file.
std::string bytesOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The series reads its categories from A2:A4 and its values from B2:B4 of a sheet named Data, so a
// test that checks points must fill rows 1 to 3 (counted from 0) of such a sheet. Where only the
// chart's presence matters, any sheet will do. The last initialiser, "0.00", is the format the
// categories are shown in.
files::ChartRecord columnChart() {
  files::ChartRecord chart;
  chart.kind = files::ChartKind::Column;
  chart.title = "Distribution for Profit";
  chart.anchor = "D1:K15";
  chart.series.push_back({"Profit", "'Data'!$A$2:$A$4", "'Data'!$B$2:$B$4", {}, {}, "0.00"});
  return chart;
}

class WindowModelTest : public ::testing::Test {
 protected:
  // Declared before the host, so it is set up first and torn down last: the host lives wholly
  // inside the test environment. Each test gets a new pair.
  win::testing::TestEnvironment environment_;
  Host host_;
};

TEST_F(WindowModelTest, ListsTheWorkbooksAUserWorksInAndFollowsTheirClosing) {
  host::Workbook& first = host_.addWorkbook("Model.xlsx");
  first.addSheet("Inputs");
  host_.addWorkbook("Vexa.xla").setAddIn(true);
  host::Workbook& hidden = host_.addWorkbook("Hidden.xlsx");
  hidden.setHidden(true);
  host::Workbook& second = host_.addWorkbook("Reports.xlsx");
  second.addSheet("Summary");

  WindowModel model(host_);
  // Compares addresses, so it checks the very workbooks and their order. The add-in and the hidden
  // book were added between the two that are listed.
  EXPECT_EQ(model.workbooks(), (std::vector<host::Workbook*>{&first, &second}));
  EXPECT_EQ(model.workbook(), &first) << "the first listed until another is shown";
  EXPECT_EQ(model.caption(), "Vexa - Model.xlsx");
  EXPECT_TRUE(model.show(second));
  EXPECT_EQ(model.caption(), "Vexa - Reports.xlsx");
  EXPECT_FALSE(model.show(hidden));
  // Only the host is told of the closing; the model has to find out when it is next asked. The
  // reference `second` must not be used from here on.
  host_.closeWorkbook(second);
  EXPECT_EQ(model.workbook(), &first);
  host_.closeWorkbook(first);
  EXPECT_EQ(model.workbook(), nullptr);
  EXPECT_EQ(model.sheet(), nullptr);
  EXPECT_EQ(model.caption(), "Vexa");
  EXPECT_EQ(model.extent(), GridExtent{});
}

TEST_F(WindowModelTest, TabsAreTheVisibleWorksheetsAndASheetAddedLaterIsShown) {
  host::Workbook& book = host_.addWorkbook("Model.xlsx");
  book.addSheet("Model");
  book.addSheet("Macros", host::SheetKind::MacroSheet);
  book.addSheet("Hidden").setHidden(true);
  book.addSheet("Notes");
  WindowModel model(host_);
  ASSERT_EQ(model.sheets().size(), 2u);
  EXPECT_EQ(model.sheet()->name(), "Model");
  // Indexes count the tabs, not the workbook's sheets: Notes is the fourth sheet added but tab 1,
  // and with two tabs index 2 is refused.
  EXPECT_TRUE(model.showSheet(1));
  EXPECT_EQ(model.sheetIndex(), 1);
  EXPECT_FALSE(model.showSheet(2));
  EXPECT_FALSE(model.show(*book.sheet("Hidden")));
  EXPECT_EQ(model.sheet()->name(), "Notes");

  // A report sheet or a chart sheet written into the workbook while it shows becomes the shown one.
  model.select(3, 2);
  book.addSheet("Chart1");
  EXPECT_EQ(model.sheet()->name(), "Chart1");
  EXPECT_EQ(model.sheetIndex(), 2);
  // The selection was row 3, column 2 (C4) on Notes; a sheet that takes over the display starts at
  // A1 again.
  EXPECT_EQ(model.selectedReference(), "A1");
  EXPECT_EQ(model.sheet()->name(), "Chart1") << "only once";
  // The added sheet takes over a single time, so a sheet chosen afterwards has to stay although
  // Chart1 is still the newest.
  EXPECT_TRUE(model.show(*book.sheet("Model")));
  EXPECT_EQ(model.sheet()->name(), "Model");
}

TEST_F(WindowModelTest, GridShowsValuesAndTheFormulaBarTheSelectedCellsFormula) {
  host::Sheet& sheet = host_.addWorkbook("Model.xlsx").addSheet("Model");
  // Cells are given as row, then column, both from 0: (1, 0) is A2 and (0, 1) is B1.
  sheet.setValue(0, 0, Value(2.5));
  sheet.setValue(0, 1, Value("Revenue"));
  sheet.setFormula(1, 0, "=A1*4");
  sheet.setFormula(1, 1, "=1/0");
  // Row 60, column 30 is AE61: 30 = 26 + 4 gives A, then E. As the furthest used cell it also sets
  // the extent expected below: 61 rows and 31 columns in use, with a margin of 10 and 4, make 71
  // by 35.
  sheet.setValue(60, 30, Value(true));
  // The formulas need their results before the grid's texts are read: A2 becomes 2.5 * 4 = 10, and
  // B2 an error value that is shown as text.
  host_.calculate();
  WindowModel model(host_);
  EXPECT_EQ(model.cellText(0, 0), "2.5");
  EXPECT_EQ(model.cellText(0, 1), "Revenue");
  EXPECT_EQ(model.cellText(1, 0), "10");
  EXPECT_EQ(model.cellText(1, 1), "#DIV/0!");
  EXPECT_EQ(model.cellText(5, 5), "");
  EXPECT_EQ(model.formulaBar(), "2.5") << "A1 to begin with";
  model.select(1, 0);
  EXPECT_EQ(model.selectedReference(), "A2");
  EXPECT_EQ(model.formulaBar(), "=A1*4");
  model.select(60, 30);
  EXPECT_EQ(model.selectedReference(), "AE61");
  EXPECT_EQ(model.formulaBar(), "TRUE");
  // The used cells and a margin.
  EXPECT_EQ(model.extent(), (GridExtent{71, 35}));
  EXPECT_EQ(WindowModel::columnHeading(27), "AB");

  host::Sheet& small = host_.addWorkbook("Small.xlsx").addSheet("S");
  small.setValue(0, 0, Value(1.0));
  // Showing a sheet of another workbook switches the workbook too. With one used cell, the margin
  // of the larger sheet would give only 11 by 5, so the minimum size decides here.
  model.show(small);
  EXPECT_EQ(model.extent(), (GridExtent{WindowModel::kMinimumRows, WindowModel::kMinimumColumns}));
}

TEST_F(WindowModelTest, ChartsReadTheirSeriesFromTheCellsAsTheyAreNow) {
  host::Workbook& book = host_.addWorkbook("Model.xlsx");
  host::Sheet& data = book.addSheet("Data");
  // Fills A2:A4 with 1.5, 2.5, 3.5 and B2:B4 with 0.1, 0.2, 0.3, the ranges the charts name. Row 0
  // stays empty.
  for (uint32_t k = 1; k <= 3; ++k) {
    data.setValue(k, 0, Value(double(k) + 0.5));
    data.setValue(k, 1, Value(double(k) / 10));
  }
  // Replaces the 0.3 in B4, so the third point of the column chart has a category but no number.
  data.setValue(3, 1, Value("n/a"));
  data.addChart(columnChart());
  files::ChartRecord curve;
  curve.kind = files::ChartKind::Scatter;
  curve.series.push_back({"Cumulative", "'Data'!$A$2:$A$4", "'Data'!$B$2:$B$4", {}, {}});
  // No category range, so the series comes out with an empty x; the final `true` is the marker
  // flag.
  curve.series.push_back({"Delimiter", "", "'Data'!$B$2:$B$3", {}, {}, {}, true});
  data.addChart(curve);

  WindowModel model(host_);
  auto charts = model.charts();
  ASSERT_EQ(charts.size(), 2u);
  EXPECT_EQ(charts[0].title, "Distribution for Profit");
  ASSERT_EQ(charts[0].series.size(), 1u);
  EXPECT_EQ(charts[0].series[0].categories, (std::vector<std::string>{"1.50", "2.50", "3.50"}))
      << "in the series' category format";
  // The text cell still takes a place in y, which keeps the values in step with the three
  // categories.
  ASSERT_EQ(charts[0].series[0].y.size(), 3u);
  EXPECT_DOUBLE_EQ(charts[0].series[0].y[1], 0.2);
  EXPECT_TRUE(std::isnan(charts[0].series[0].y[2])) << "a text is no point";
  EXPECT_EQ(charts[1].series[0].x, (std::vector<double>{1.5, 2.5, 3.5}));
  EXPECT_TRUE(charts[1].series[1].marker);
  EXPECT_TRUE(charts[1].series[1].x.empty());

  // The list fetched before is a snapshot; the new number shows only in a list asked for again.
  data.setValue(3, 1, Value(0.7));
  charts = model.charts();
  EXPECT_DOUBLE_EQ(charts[0].series[0].y[2], 0.7);
}

TEST_F(WindowModelTest, SaveWritesXlsxAndLeavesAFileThatHoldsTheWorkbookAlready) {
  const auto folder = environment_.windowsDirectory();
  const auto original = folder / "Model.xlsx";
  {
    // A host of its own writes the file and is gone at the end of the block, so host_ knows the
    // workbook only from opening it.
    Host writer;
    host::Sheet& sheet = writer.addWorkbook("Model.xlsx").addSheet("Model");
    sheet.setValue(0, 0, Value(3.0));
    // RAND gives another result at each calculation, so the book in memory and the file differ in
    // this cell's value while its formula is the same. The comparison with the file must not count
    // that as a change.
    sheet.setFormula(0, 1, "=RAND()*A1");
    writer.calculate();
    writer.saveWorkbook(*writer.workbooks().front(), original);
  }
  host::Workbook& book = host_.openWorkbook(original);
  host_.calculate();  // the formula's result changes: no change of the workbook
  const std::string loaded = bytesOf(original);
  // The bytes alone would not tell a file left alone from one rewritten with the same content; the
  // write time can.
  const auto loadedTime = std::filesystem::last_write_time(original);

  WindowModel model(host_);
  EXPECT_EQ(model.saveTarget(book), original);
  EXPECT_TRUE(fileHoldsWorkbook(original, book));
  EXPECT_EQ(model.save(book, original), SaveOutcome::Unchanged);
  EXPECT_EQ(bytesOf(original), loaded);
  EXPECT_EQ(std::filesystem::last_write_time(original), loadedTime);

  // A changed cell, a new sheet with a chart: written, and read back.
  book.sheet("Model")->setValue(2, 0, Value("added"));
  host::Sheet& data = book.addSheet("Data");
  data.setValue(1, 0, Value(1.0));
  data.setValue(1, 1, Value(0.5));
  data.addChart(columnChart());
  EXPECT_FALSE(fileHoldsWorkbook(original, book));
  EXPECT_EQ(model.save(book, original), SaveOutcome::Written);
  const files::WorkbookFile saved = files::readWorkbookFile(original);
  ASSERT_EQ(saved.sheets.size(), 2u);
  EXPECT_EQ(saved.sheets[1].name, "Data");
  ASSERT_EQ(saved.sheets[1].charts.size(), 1u);
  EXPECT_EQ(saved.sheets[1].charts[0].title, "Distribution for Profit");
  EXPECT_EQ(model.save(book, original), SaveOutcome::Unchanged) << "saved twice";

  // Save As: the book is the new file from then on (its name, its path, the title); later Saves go there.
  const auto copy = folder / "Copy.xlsx";
  EXPECT_EQ(model.save(book, copy), SaveOutcome::Written);
  EXPECT_EQ(model.saveTarget(book), copy);
  EXPECT_EQ(book.name(), "Copy.xlsx");
  EXPECT_EQ(book.path(), copy);
  EXPECT_EQ(host_.workbook("Model.xlsx"), nullptr);
  EXPECT_EQ(model.caption(), "Vexa - Copy.xlsx");

  // Saved as the name of another open workbook: refused before anything is written.
  host_.addWorkbook("Other.xlsx");
  // The clash is with the open workbook's name, not with a file: Other.xlsx was never saved, which
  // is why the next check can expect no file there.
  EXPECT_THROW(model.save(book, folder / "Other.xlsx"), std::invalid_argument);
  EXPECT_FALSE(std::filesystem::exists(folder / "Other.xlsx"));
  EXPECT_EQ(book.name(), "Copy.xlsx");

  // A file that cannot be written: an error, and the good file stays.
  const std::string good = bytesOf(copy);
  // Makes the book differ from Copy.xlsx, so the comparison after the failed save would notice if
  // the change had been written there.
  book.sheet("Model")->setValue(3, 0, Value(4.0));
  EXPECT_THROW(model.save(book, folder / "missing" / "Model.xlsx"), files::FileError);
  EXPECT_EQ(bytesOf(copy), good);
}

// Workbooks as Excel, LibreOffice and openpyxl write them: opened and saved unchanged, the file stays as it is.
TEST_F(WindowModelTest, SaveLeavesAnUnchangedWorkbookOfEveryWriterAsItWas) {
  const std::filesystem::path fixtures = std::filesystem::path(VEXA_SOURCE) / "platform/host/files/tests/fixtures";
  for (const char* name : {"excel_style.xlsx", "libreoffice_book.xlsx", "openpyxl_book.xlsx"}) {
    const auto copy = environment_.windowsDirectory() / name;
    // Works on a copy, so the fixture stays as the reference for the byte comparison. copy_file
    // throws if the target exists already.
    std::filesystem::copy_file(fixtures / name, copy);
    host::Workbook& book = host_.openWorkbook(copy);
    WindowModel model(host_);
    EXPECT_EQ(model.save(book, copy), SaveOutcome::Unchanged) << name;
    EXPECT_TRUE(bytesOf(copy) == bytesOf(fixtures / name)) << name;
    host_.closeWorkbook(book);
  }
}

TEST_F(WindowModelTest, SaveAsksForAFileForWorkbooksTheHostCannotWriteInPlace) {
  const auto csv = environment_.windowsDirectory() / "model.csv";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // host opens the file.
  std::ofstream(csv) << "1,2\n";
  host::Workbook& fromCsv = host_.openWorkbook(csv);
  host::Workbook& added = host_.addWorkbook("Book1");
  WindowModel model(host_);
  // An empty path is the answer for "no file to save to in place", both for a format other than
  // .xlsx and for a book that has no file yet.
  EXPECT_TRUE(model.saveTarget(fromCsv).empty());
  EXPECT_TRUE(model.saveTarget(added).empty());
  EXPECT_FALSE(fileHoldsWorkbook(csv, fromCsv)) << "only .xlsx files are left as they are";
}

// What closing a workbook would lose: nothing for a book as its file holds it (of any format the host reads) or
// a new one never written into; a cell, a name or a chart given since, it has changes.
TEST_F(WindowModelTest, AWorkbookHasChangesOnlyWhereItDiffersFromItsFile) {
  const auto folder = environment_.windowsDirectory();
  std::ofstream(folder / "model.csv") << "1,\"=A1*2\"\n";
  host::Workbook& saved = host_.addWorkbook("Saved.xlsx");
  saved.addSheet("Model").setFormula(0, 0, "=1+2");
  host_.saveWorkbook(saved, folder / "Saved.xlsx");
  // Closed again so that the "xlsx" case opens the book from its file each time.
  host_.closeWorkbook(saved);
  struct Case {
    const char* name;
    std::function<host::Workbook&()> open;
  };
  // The return type is spelled out because a lambda without it would return the workbook by value
  // instead of a reference to the host's own.
  const Case books[] = {
      {"csv", [&]() -> host::Workbook& { return host_.openWorkbook(folder / "model.csv"); }},
      {"xlsx", [&]() -> host::Workbook& { return host_.openWorkbook(folder / "Saved.xlsx"); }},
      {"new", [&]() -> host::Workbook& { return host_.addWorkbook("Book1"); }},
  };
  const std::function<void(host::Workbook&)> changes[] = {
      [](host::Workbook& book) { book.sheets().front()->setValue(4, 2, Value(100000.0)); },
      [](host::Workbook& book) { book.defineName("VexaNumIterations", "=100"); },
      [](host::Workbook& book) { book.sheets().front()->addChart(columnChart()); },
  };
  for (const Case& c : books) {
    // Each of the nine pairs of book and change starts from a newly opened book, so a change is
    // detected by itself and not through one made before it.
    for (std::size_t k = 0; k < std::size(changes); ++k) {
      host::Workbook& book = c.open();
      // The changes work on the first sheet, so a new book needs one. It is added before the first
      // check: an empty sheet in a new book does not count as a change.
      if (book.sheets().empty()) book.addSheet("Sheet1");
      EXPECT_FALSE(workbookHasChanges(book)) << c.name;
      changes[k](book);
      EXPECT_TRUE(workbookHasChanges(book)) << c.name << " change " << k;
      host_.closeWorkbook(book);
    }
  }
}

// A process that did not allow windows (the host of vexa serve, a worker host) shows none, nor loads any.
TEST_F(WindowModelTest, NoWindowWhereWindowsAreNotAllowed) {
  host::Sheet& sheet = host_.addWorkbook("Model.xlsx").addSheet("Model");
  // An assertion that ends the test, since the calls below could open a real window if windows
  // were allowed.
  ASSERT_FALSE(windowsAllowed());
  EXPECT_FALSE(showWindow(host_, &sheet));
  EXPECT_FALSE(activateSheet(host_, sheet));
  EXPECT_FALSE(setWindowState(-4137));
  EXPECT_FALSE(windowShown());
  // Linux lists here the files mapped into this process, shared libraries included. It is read
  // after the calls above, so a library that one of them had loaded and kept would show up.
  std::ifstream maps("/proc/self/maps");
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  EXPECT_EQ(mapped.find("vexa_host_window_view"), std::string::npos);
  EXPECT_EQ(mapped.find("libQt6Widgets"), std::string::npos);
}

}  // namespace
}  // namespace vexa::hostwindow
