// Reports to Worksheet after a run of the example model in a real host: the add-in workbook's "Generate Reports
// Now" and the Results menu's command write the summary and detailed statistics into sheets of the host,
// whose cells hold the engine's statistics.
#include <algorithm>
#include <array>

#include "main_window_process_fixture.h"
#include "result_views.h"
#include "vxkrslts/stats/worksheet_reports.h"

namespace vxkrslts {
namespace {

class WorksheetReportsProcessTest : public MainWindowProcessTest {
 protected:
  // What the report macro of the add-in workbook answers when asked for both reports in the active workbook.
  Variant generateReportsNow() {
    return call(*excel_, "Run", {"Vexa.xla!VexaModelEvent_GenerateReportsNow", kWorksheetReports, false});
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
  runFromToolbar([] {});
  ASSERT_TRUE(waitUntil([&] { return program_.NewResultsPending == 0 && !Views(program_).statistics.empty(); }, 10000));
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

  // The Results menu's command writes the same reports again, beside those already there.
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_ReportsToWorksheet"));
  const std::vector<std::string> again = sheetNames();
  ASSERT_EQ(again.size(), sheetsBefore + 4);
  EXPECT_EQ(again[sheetsBefore + 2], "Simulation Summary (2)");
  EXPECT_EQ(cell("'Simulation Summary (2)'!D2"), cell("'Simulation Summary'!D2"));
}

}  // namespace
}  // namespace vxkrslts
