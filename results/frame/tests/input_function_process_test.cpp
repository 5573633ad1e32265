// An input's distribution graphed the user's way after a run: `vexa open` on a book, a simulation from the
// add-in workbook, then the input's function in the results window's tree and a new histogram, whose
// statistics pane shows the function's theoretical figures. The windows are reached through their probe
// (vexa/ui/process_probe.h).
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/ui/probe_client.h>
#include <vexa/ui/testing.h>
#include <vexa/win/testing.h>

#include "open_and_simulate.h"
#include "open_book_test.h"

namespace {

using vexa::automation::call;
using vexa::automation::Variant;
using vexa::ui::testing::snapshotGrid;
using vexa::ui::testing::TrailingTab;
using vexa::ui::testing::waitUntil;

class InputFunctionProcessTest : public vxkrslts::testing::OpenBookTest {
 protected:
  using Rows = std::vector<std::vector<std::string>>;
  // The rows of grid `name` once `ready` holds for them; the windows' picture of that moment is kept as
  // screenshot `picture`.
  Rows gridWhen(const std::string& name, const std::function<bool(const Rows&)>& ready, const std::string& picture) {
    Rows rows;
    std::string snapshot;
    waitUntil(
        [&, k = 0]() mutable {
          snapshot = name + "-" + std::to_string(++k);
          rows = snapshotGrid(probe_->snapshot(snapshot).value_or(std::string()), name, TrailingTab::EmptyCell);
          return ready(rows);
        },
        30000);
    Keep(snapshot + "-1.png", picture);
    return rows;
  }
};

TEST_F(InputFunctionProcessTest, AfterARunAnInputsFunctionIsGraphedWithItsTheoreticalFigures) {
  // The input's samples are not kept: its distribution is graphed from its function alone.
  const auto book = environment_.windowsDirectory() / "demand.csv";
  std::ofstream(book) << "\"=VexaNormal(100,10,VexaName(\"\"Demand\"\"))\",\"=VexaOutput(\"\"Total\"\")+A1*2\"\n";
  QProcess host;
  auto excel = vxkrslts::testing::OpenAndSimulate(host, book, probe_->folder());
  ASSERT_TRUE(excel) << "the run in vexa open";

  // The user's graph: the function in the tree, then a new histogram.
  ASSERT_EQ(probe_->act("graph", "select\tf1_Demand\nclick\tID_NewGraphHisto\n", 60000), "ok");
  const auto pane = gridWhen(
      "statsGrid", [](const Rows& rows) { return rows.size() > 17 && rows[3].size() > 1 && !rows[3][1].empty(); },
      "vxkrslts_graph_input_function_after_run");
  ASSERT_GT(pane.size(), 17u);
  const auto figure = [&](std::size_t row) { return std::stod(pane[row].at(1)); };
  EXPECT_EQ(pane[0].at(1), "Demand");
  EXPECT_EQ(pane[1].at(1), "A1");
  const struct {
    std::size_t row;
    const char* label;
    double value, within;
  } figures[] = {{3, "Mean", 100, 1e-4},           {5, "Std Dev", 10, 1e-4},      {6, "Variance", 100, 1e-3},
                 {7, "Skewness", 0, 1e-6},         {8, "Kurtosis", 3, 1e-5},      {16, "5th Perc.", 83.5515, 1e-3},
                 {17, "95th Perc.", 116.4485, 1e-3}, {10, "Left X", 83.5515, 1e-2}, {12, "Right X", 116.4485, 1e-2}};
  for (const auto& f : figures) {
    EXPECT_EQ(pane[f.row].at(0), f.label);
    EXPECT_NEAR(figure(f.row), f.value, f.within) << f.label;
  }
  EXPECT_EQ(pane[9].at(1), "") << "a theoretical distribution has no mode here";
  EXPECT_EQ(pane[18].at(1), "") << "nor errors";

  EXPECT_EQ(call(*excel, "Run", {"Vexa.xla!VexaCommand_Exit"}), Variant(true));
  excel.reset();
  EXPECT_TRUE(host.waitForFinished(60000));
  if (host.state() != QProcess::NotRunning) host.kill();
}

}  // namespace
