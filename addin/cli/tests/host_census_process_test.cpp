// The census of the add-in workbook's commands in the host of `vexa open`: each "VexaCommand_" macro, the
// suite's commands as the programs' menus and the spreadsheet's toolbar run them, is run in the host and shows
// its effect (a run, a window or dialog of the results or model program, a results file); none ends in
// "Cannot run the macro" or one of the suite's other failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/ui/probe_client.h>
#include <vexa/ui/testing.h>
#include <vexa/win/window_registry.h>

#include "open_book_test.h"

namespace {

using vexa::automation::call;
using vexa::automation::Variant;
using vexa::ui::testing::ended;
using vexa::ui::testing::readFile;
using vexa::ui::testing::waitUntil;

constexpr int kLimitMs = 60000;

class HostCensusTest : public vxkrslts::testing::OpenBookTest {
 protected:
  Variant Run(const std::string& macro, const std::string& argument = {}) {
    if (argument.empty()) return call(*excel_, "Run", {"Vexa.xla!" + macro});
    return call(*excel_, "Run", {"Vexa.xla!" + macro, argument});
  }
  // Whether a window of that title shows in the suite's programs, as the probe sees it.
  bool Shows(const std::string& title) {
    return waitUntil(
        [&, k = 0]() mutable {
          const std::string shown = probe_->snapshot("shown-" + std::to_string(++k)).value_or("");
          return shown.find("window\t" + title + "\n") != std::string::npos;
        },
        kLimitMs);
  }
};

struct MacroEntry {
  const char* macro;
  std::function<void()> effect;
};

TEST_F(HostCensusTest, EveryCommandMacroOfTheAddinWorkbookReachesItsHandler) {
  const auto book = environment_.windowsDirectory() / "census.csv";
  std::ofstream(book) << "\"=VexaNormal(100,10,VexaName(\"\"Demand\"\"))\",\"=VexaOutput(\"\"Total\"\")+A1*2\"\n";
  ASSERT_TRUE(OpenBook(book));
  const auto saved = environment_.windowsDirectory() / "saved.vxr";
  const auto saveAs = environment_.windowsDirectory() / "saved-as.vxr";
  const auto ran = [this] {
    EXPECT_TRUE(waitUntil([&] { return Run("VexaSimulationStatus") == Variant(0.0); }, 120000));
  };
  const auto shows = [this](const char* title) { return [this, title] { EXPECT_TRUE(Shows(title)) << title; }; };
  const auto dialog = [this](const char* title) {
    return [this, title] {
      EXPECT_TRUE(Shows(title)) << title;
      EXPECT_EQ(probe_->act(std::string("close-") + title, std::string("close\t") + title + "\n", kLimitMs), "ok");
    };
  };
  const std::vector<MacroEntry> table = {
      {"VexaCommand_ShowResultsWindow", shows("VEXA - Results")},
      {"VexaCommand_AsyncStartSimulation", ran},
      {"VexaCommand_StartSimulation", ran},
      {"VexaCommand_Save", [&] { EXPECT_TRUE(std::filesystem::exists(saved)); }},
      {"VexaCommand_SaveAs", [&] { EXPECT_TRUE(std::filesystem::exists(saveAs)); }},
      {"VexaCommand_New", {}},
      {"VexaCommand_ShowExcelWindow", {}},
      {"VexaCommand_ShowModelWindow", shows("VEXA - Model")},
      {"VexaCommand_ListOutputsAndInputs", shows("VEXA - Model")},
      {"VexaCommand_SimulationSettings", dialog("Simulation Settings")},
      {"VexaCommand_ReportSettings_Async", dialog("VEXA Reports")},
  };
  for (const MacroEntry& e : table) {
    SCOPED_TRACE(e.macro);
    const std::string macro = e.macro;
    const std::string file = macro == "VexaCommand_Save"     ? saved.string()
                             : macro == "VexaCommand_SaveAs" ? saveAs.string()
                                                             : "";
    Variant answer;
    EXPECT_NO_THROW(answer = Run(macro, file));
    if (macro != "VexaCommand_ShowExcelWindow") {
      EXPECT_EQ(answer, Variant(true));
    }
    if (e.effect) e.effect();
  }
  const std::string boxes = readFile(probe_->folder() / "boxes.txt");
  for (const char* failure : {"Cannot run the macro", "Missing Excel.Application object", "Error running Excel macro"})
    EXPECT_EQ(boxes.find(failure), std::string::npos) << boxes;

  // Exit ends the session, and with it every program.
  EXPECT_EQ(Run("VexaCommand_Exit"), Variant(true));
  excel_.reset();
  ASSERT_TRUE(ended(host_, kLimitMs));
  EXPECT_EQ(host_.exitCode(), 0);
}

}  // namespace
