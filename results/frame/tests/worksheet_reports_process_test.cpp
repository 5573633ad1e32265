// Reports to Worksheet after a run of the example model in a real host: the add-in workbook's "Generate Reports
// Now" and the Results menu's command write the reports of the report settings into sheets of the host, whose
// cells hold the engine's statistics and values, the analysis windows' figures, the graphs as charts and a copy
// of the template sheet.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <vexa/ui/user_input.h>

#include "main_window_process_fixture.h"
#include "result_views.h"
#include "vxkrslts/stats/worksheet_reports.h"

namespace vxkrslts {
namespace {

class WorksheetReportsProcessTest : public MainWindowProcessTest {
 protected:
  // What the report macro of the add-in workbook answers when asked for both reports in the active workbook.
  Variant generateReportsNow() {
    return call(*excel_, "Run",
                {"Vexa.xla!VexaModelEvent_GenerateReportsNow", kSimulationSummaryReport | kDetailedStatisticsReport,
                 false});
  }
  Variant cellIn(const std::string& sheet, int32_t row, int32_t col) {
    const auto cells = get(*get(*get(*get(*excel_, "ActiveWorkbook").toObject(), "Worksheets", {sheet}).toObject(),
                                 "Cells").toObject(),
                           "Item", {row, col});
    return get(*cells.toObject(), "Value");
  }
  Variant cell(const std::string& reference) {
    return get(*get(*excel_, "Range", {reference}).toObject(), "Value");
  }
  std::vector<std::string> sheetNames() {
    const auto sheets = get(*get(*excel_, "ActiveWorkbook").toObject(), "Worksheets").toObject();
    std::vector<std::string> names;
    for (int32_t k = 1; k <= get(*sheets, "Count").toInt32(); ++k)
      names.push_back(get(*get(*sheets, "Item", {k}).toObject(), "Name").toString());
    return names;
  }
};

TEST_F(WorksheetReportsProcessTest, ReportsInTheHostHoldTheEnginesStatistics) {
  openBookAndShowWindow();
  // Before a run there is nothing to report: the user is told, the host told it failed.
  EXPECT_EQ(generateReportsNow(), Variant(false));
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text, "There are no simulation results to write to a worksheet.");

  // An output whose name reads like a formula: its report cell must stay that text.
  vexa::automation::put(*get(*excel_, "Range", {"Model!B16"}).toObject(), "Formula",
                        Variant("=VexaOutput(\"=B14*0\")+B14"));
  runFromToolbar({});
  ASSERT_TRUE(waitUntil([&] { return program_.NewResultsPending == 0 && !Views(program_).statistics.empty(); }, 60000));
  const std::size_t sheetsBefore = sheetNames().size();
  // Into the model's own workbook, as the report settings ask.
  EXPECT_EQ(generateReportsNow(), Variant(true));
  const std::vector<std::string> names = sheetNames();
  ASSERT_EQ(names.size(), sheetsBefore + 2);
  EXPECT_EQ(names[sheetsBefore], "Simulation Summary");
  EXPECT_EQ(names[sheetsBefore + 1], "Detailed Statistics");

  // One workbook, one simulation: Name, Cell, Minimum, Mean, Maximum, x1, p1, ...
  EXPECT_EQ(cell("'Simulation Summary'!A1"), Variant("Name"));
  EXPECT_EQ(cell("'Simulation Summary'!B1"), Variant("Cell"));
  EXPECT_EQ(cell("'Simulation Summary'!D1"), Variant("Mean"));
  EXPECT_EQ(cell("'Simulation Summary'!K1"), Variant("p2-p1"));
  const ResultLists& lists = program_.lists;
  ASSERT_GT(lists.OutputCount, 0);
  LinkedEngine& engine = Views(program_).engine;
  const auto probabilities = PercentileProbabilities();
  for (int32_t o = 1; o <= lists.OutputCount; ++o) {
    SampleStatistics s{};
    double mode = 0;
    std::array<double, kPercentileCount> percentiles{};
    ASSERT_TRUE(engine.statistics(1, 0, o - 1, s, mode, probabilities, percentiles));
    const std::string row = std::to_string(o + 1);
    const std::string& name = lists.outputs[o].Name;
    EXPECT_EQ(cell("'Simulation Summary'!A" + row), Variant(name[0] == '=' ? "'" + name : name)) << o;
    EXPECT_EQ(cell("'Simulation Summary'!C" + row), Variant(s.min)) << o;
    EXPECT_EQ(cell("'Simulation Summary'!D" + row), Variant(s.mean)) << o;
    EXPECT_EQ(cell("'Simulation Summary'!E" + row), Variant(s.max)) << o;
    // The detailed report: column o + 1 (B for the first output), its rows those of the detailed grid.
    const std::string column(1, static_cast<char>('A' + o));
    EXPECT_EQ(cell("'Detailed Statistics'!" + column + "5"), Variant(s.min)) << o;
    EXPECT_EQ(cell("'Detailed Statistics'!" + column + "8"), Variant(s.stdDev)) << o;
    EXPECT_EQ(cell("'Detailed Statistics'!" + column + "14"), Variant(percentiles[0])) << o;
    EXPECT_EQ(cell("'Detailed Statistics'!" + column + "32"), Variant(percentiles[18])) << o;
  }
  EXPECT_EQ(cell("'Detailed Statistics'!A8"), Variant("Std Deviation"));
  EXPECT_TRUE(std::any_of(lists.outputs.begin(), lists.outputs.end(), [](const auto& o) { return o.Name == "=B14*0"; }));
}

// Results › Reports to Worksheet writes what the report settings the workbook carries choose, where they place
// it: by default (no report checked, "New Workbook") the summary and the detailed statistics into a new
// workbook, the model's own book untouched; with "Active Workbook" and only "Detailed Statistics" checked,
// that one report into new sheets of the model's book, whatever the command wrote before.
TEST_F(WorksheetReportsProcessTest, TheResultsMenusCommandWritesWhatTheReportSettingsChooseWhereTheyPlaceIt) {
  const std::string model = openBookAndShowWindow().filename().string();
  runFromToolbar({});
  ASSERT_TRUE(waitUntil([&] { return program_.NewResultsPending == 0 && !Views(program_).statistics.empty(); }, 60000));
  const auto books = get(*excel_, "Workbooks").toObject();
  const auto modelBook = get(*books, "Item", {model}).toObject();
  const auto sheetsOf = [](vexa::automation::Dispatch& book) {
    const auto sheets = get(book, "Worksheets").toObject();
    std::vector<std::string> names;
    for (int32_t k = 1; k <= get(*sheets, "Count").toInt32(); ++k)
      names.push_back(get(*get(*sheets, "Item", {k}).toObject(), "Name").toString());
    return names;
  };
  const std::vector<std::string> modelSheets = sheetsOf(*modelBook);
  const int32_t booksBefore = get(*books, "Count").toInt32();
  const std::size_t boxesBefore = boxes_.shown().size();

  ASSERT_TRUE(vexa::ui::testing::chooseMenu(program_.window(), "Results › Reports to Worksheet..."));
  ASSERT_TRUE(waitUntil([&] { return get(*books, "Count").toInt32() == booksBefore + 1; }, 60000));
  const auto added = get(*books, "Item", {booksBefore + 1}).toObject();
  const std::vector<std::string> addedSheets = sheetsOf(*added);
  ASSERT_GE(addedSheets.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(addedSheets.end() - 2, addedSheets.end()),
            (std::vector<std::string>{"Simulation Summary", "Detailed Statistics"}));
  EXPECT_EQ(sheetsOf(*modelBook), modelSheets);
  EXPECT_EQ(boxes_.shown().size(), boxesBefore) << boxes_.shown().back().text;

  // As the "VEXA Reports" dialog's OK leaves them in the book: "Active Workbook", report 6 alone.
  const auto names = get(*modelBook, "Names").toObject();
  call(*names, "Add", {"VexaExcelReportsGoInNewWorkbook", "=FALSE"});
  call(*names, "Add", {"VexaExcelReportsToGenerate", "=" + std::to_string(kDetailedStatisticsReport)});
  call(*modelBook, "Activate");
  ASSERT_TRUE(vexa::ui::testing::activate(program_.window()));
  ASSERT_TRUE(vexa::ui::testing::chooseMenu(program_.window(), "Results › Reports to Worksheet..."));
  std::vector<std::string> expected = modelSheets;
  expected.push_back("Detailed Statistics");
  EXPECT_TRUE(waitUntil([&] { return sheetsOf(*modelBook) == expected; }, 60000));
  EXPECT_EQ(get(*books, "Count").toInt32(), booksBefore + 1);
  EXPECT_EQ(get(*get(*get(*modelBook, "Worksheets", {"Detailed Statistics"}).toObject(), "Range", {"A8"}).toObject(),
                "Value"),
            Variant("Std Deviation"));
}

TEST_F(WorksheetReportsProcessTest, EveryReportOfTheSettingsIsWrittenInItsOrder) {
  openBookAndShowWindow();
  // The example's collected inputs (for the input data, the sensitivities and scenarios), outputs of a range
  // (for the summary graph), and a template sheet in the model's workbook.
  addRangeOutputs();
  const auto book = get(*excel_, "ActiveWorkbook").toObject();
  const auto model = get(*book, "ActiveSheet").toObject();
  const auto layout = call(*get(*book, "Worksheets").toObject(), "Add").toObject();
  vexa::automation::put(*layout, "Name", Variant("myTemplate"));
  vexa::automation::put(*get(*layout, "Range", {"B2"}).toObject(), "Formula", Variant("=Model!B14*2"));
  vexa::automation::put(*get(*layout, "Range", {"C3"}).toObject(), "Formula", Variant("Years"));
  call(*model, "Activate");
  runFromToolbar({});
  ASSERT_TRUE(waitUntil([&] { return program_.NewResultsPending == 0 && !Views(program_).statistics.empty(); }, 60000));
  const ResultLists& lists = program_.lists;
  ASSERT_EQ(lists.InputCount, 6);
  ASSERT_GE(lists.OutputCount, 3);
  ASSERT_EQ(lists.OutputRangeCount, 1);

  const std::size_t sheetsBefore = sheetNames().size();
  const std::size_t boxesBefore = boxes_.shown().size();
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaModelEvent_GenerateReportsNow", kWorksheetReports, false, "MYTEMPLATE"}),
            Variant(true));
  EXPECT_EQ(boxes_.shown().size(), boxesBefore) << boxes_.shown().back().text;
  std::vector<std::string> expected = {"Simulation Summary", "Output Data", "Input Data", "Sensitivities",
                                       "Scenarios", "Detailed Statistics", "Summary Graphs"};
  const auto numbered = [&](const std::string& name, int32_t count) {
    for (int32_t k = 1; k <= count; ++k) expected.push_back(k == 1 ? name : name + " (" + std::to_string(k) + ")");
  };
  numbered("Output Graphs", lists.OutputCount);
  numbered("Input Graphs", lists.InputCount);
  numbered("Tornado Graphs", lists.OutputCount);
  expected.push_back("myTemplate (2)");
  const std::vector<std::string> names = sheetNames();
  EXPECT_EQ(std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(sheetsBefore), names.end()), expected);

  // The data reports: the data window's headings, then every iteration's value, whose statistics are the engine's.
  LinkedEngine& engine = Views(program_).engine;
  const auto probabilities = PercentileProbabilities();
  for (const bool inputs : {false, true}) {
    const std::string sheet = inputs ? "Input Data" : "Output Data";
    const int32_t count = inputs ? lists.InputCount : lists.OutputCount;
    EXPECT_EQ(cellIn(sheet, 4, 1), Variant("Iteration#  /  Cell  "));
    for (int32_t v = 1; v <= count; ++v) {
      const std::string& name = inputs ? lists.inputs[v].Name : lists.outputs[v].Name;
      EXPECT_EQ(cellIn(sheet, 2, v + 1), Variant(name)) << sheet << v;
      double sum = 0;
      for (int32_t i = 1; i <= program_.IterationCount; ++i) sum += cellIn(sheet, 4 + i, v + 1).toDouble();
      EXPECT_TRUE(cellIn(sheet, 5 + program_.IterationCount, v + 1).isEmpty());
      SampleStatistics s{};
      double mode = 0;
      std::array<double, kPercentileCount> percentiles{};
      ASSERT_TRUE(engine.statistics(inputs ? 0 : 1, 0, v - 1, s, mode, probabilities, percentiles));
      EXPECT_NEAR(sum / program_.IterationCount, s.mean, 1e-9 * std::abs(s.mean)) << sheet << v;
    }
  }

  // The sensitivities and scenarios as their windows' grids hold them, with both measures and every kind of
  // value; the figures go as numbers.
  ResultViews& views = Views(program_);
  for (const auto& [sheet, grid] : {std::pair<const char*, const TextGrid*>{"Sensitivities", &views.sensitivity.grid},
                                    {"Scenarios", &views.scenarios.grid}}) {
    const bool sensitivities = grid == &views.sensitivity.grid;
    std::vector<int32_t> shown;
    for (int32_t col = 0; col <= grid->maxCols(); ++col)
      if (!sensitivities || !grid->colHidden(col) || (col > 3 && col < grid->maxCols())) shown.push_back(col);
    int32_t numbers = 0;
    // The sensitivities' rows come in the inputs' order, each found in the window's ranking by its cell.
    const auto gridRow = [&](int32_t sheetRow) {
      if (!sensitivities || sheetRow == 0) return sheetRow;
      const std::string input = cellIn(sheet, sheetRow + 1, 2).toString();
      for (int32_t row = 1; row <= grid->maxRows(); ++row)
        if (grid->text(1, row) == input) return row;
      return -1;
    };
    for (int32_t sheetRow = 0; sheetRow <= grid->maxRows(); ++sheetRow)
      for (std::size_t k = 0; k < shown.size(); ++k) {
        const int32_t row = gridRow(sheetRow);
        ASSERT_GE(row, 0) << sheetRow;
        const Variant cell = cellIn(sheet, sheetRow + 1, static_cast<int32_t>(k) + 1);
        const std::string text = shown[k] == 0 && sensitivities ? cell.toString() : grid->text(shown[k], row);
        if (cell.type() == vexa::automation::VariantType::Double) {
          ++numbers;
          const double value = views.texts.textToDouble(text) / (text.ends_with('%') ? 100 : 1);
          EXPECT_NEAR(cell.toDouble(), value, 1e-12) << sheet << " " << row << "," << shown[k];
        } else {
          EXPECT_EQ(cell.isEmpty() ? std::string() : cell.toString(), text) << sheet << " " << row << "," << shown[k];
        }
      }
    EXPECT_GE(numbers, lists.InputCount * lists.OutputCount) << sheet;
  }

  // The template sheet's copy computes in the report's place.
  EXPECT_EQ(get(*get(*get(*book, "Worksheets", {"myTemplate (2)"}).toObject(), "Range", {"B2"}).toObject(), "Formula"),
            Variant("=Model!B14*2"));
  EXPECT_EQ(cellIn("myTemplate (2)", 2, 2).toDouble(), 2 * cell("Model!B14").toDouble());
  EXPECT_EQ(cellIn("myTemplate (2)", 3, 3), Variant("Years"));

  // A template sheet the workbook does not have is told; the other reports are still written.
  EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaModelEvent_GenerateReportsNow",
                                  kSimulationSummaryReport | kTemplateSheetReport, false, "Missing"}),
            Variant(true));
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text, "The template sheet \"Missing\" is not in the active workbook.");
  EXPECT_EQ(sheetNames().back(), "Simulation Summary (2)");
}

}  // namespace
}  // namespace vxkrslts
