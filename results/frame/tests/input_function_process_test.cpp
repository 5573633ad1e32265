// A run's inputs the user's way: `vexa open` on a book, a simulation from the add-in workbook, then the
// results window lists each input once, as an input; input functions come only from results files. The
// windows are reached through their probe (vexa/ui/process_probe.h).
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <fstream>
#include <functional>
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
        60000);
    Keep(snapshot + "-1.png", picture);
    return rows;
  }
};

TEST_F(InputFunctionProcessTest, AfterARunEachInputIsListedOnceAndNoneIsAnInputFunction) {
  const auto book = environment_.windowsDirectory() / "demand.csv";
  std::ofstream(book) << "\"=VexaNormal(100,10,VexaName(\"\"Demand\"\"),VexaCollect())\","
                         "\"=VexaOutput(\"\"Total\"\")+A1*2\"\n";
  QProcess host;
  auto excel = vxkrslts::testing::OpenAndSimulate(host, book, probe_->folder());
  ASSERT_TRUE(excel) << "the run in vexa open";

  // The summary list: the output and the input, and no row of an input function after them.
  const auto list = gridWhen(
      "InputList", [](const Rows& rows) { return rows.size() > 2 && !rows[1].at(1).empty(); },
      "vxkrslts_summary_after_run_no_input_function");
  ASSERT_EQ(list.size(), 3u) << "the title row, the output and the input";
  EXPECT_EQ(list[1].at(1), "Total");
  EXPECT_EQ(list[2].at(1), "Demand");
  // The input's node is the input's own.
  EXPECT_EQ(probe_->act("graph", "select\ti1_Demand\nclick\tID_NewGraphHisto\n", 60000), "ok");

  EXPECT_EQ(call(*excel, "Run", {"Vexa.xla!VexaCommand_Exit"}), Variant(true));
  excel.reset();
  EXPECT_TRUE(host.waitForFinished(60000));
  if (host.state() != QProcess::NotRunning) host.kill();
}

}  // namespace
