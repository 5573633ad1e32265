// The main window over a real host: this test program serves "VexaResults.Server" itself, so that the host
// (a process of its own, `vexa serve`) creates the server here, as the suite's toolbar in the spreadsheet does;
// the window comes up through Server.init and a simulation started from its toolbar runs in the host.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/automation/server.h>
#include <vexa/ui/testing.h>
#include <vexa/ui/toolbar.h>
#include <vexa/ui/windows.h>
#include <vexa/win/testing.h>

#include "main_window.h"
#include "program_folders.h"
#include "result_windows.h"
#include "results_program.h"
#include "server.h"
#include "vxk/sample_statistics.h"

namespace vxkrslts {

using vexa::automation::call;
using vexa::automation::get;
using vexa::automation::Variant;
using vexa::ui::testing::pumpEventsFor;
using vexa::ui::testing::waitUntil;

class MainWindowProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vexa::ui::testing::application();
    folder_ = vxkrslts::testing::InstallProgramFolders(environment_);
    vexa::automation::registerServerProgram("Excel.Application", VEXA_PROGRAM, {"serve"});
    program_.endAtOnce = [] {};
    ASSERT_TRUE(vexa::automation::serveClass(kServerProgId, [this] { return std::make_shared<Server>(program_); }));
  }

  void TearDown() override {
    if (excel_) {
      try {
        call(*excel_, "Quit");
      } catch (const vexa::automation::AutomationError&) {
      }
    }
    excel_.reset();
    vexa::automation::stopServingClass(kServerProgId);
    vexa::ui::lockWindowUpdate(nullptr);
  }

  int32_t engineIteration() {
    int32_t simulation = 0, iteration = 0;
    RESULTS_ENGINE(program_.engine, VXK4_GetSimStats, int16_t(1), program_.EngineHandle, &simulation, &iteration);
    return iteration;
  }
  // The engine's statistics of an output of the first simulation (1-based), and its mode.
  std::pair<SampleStatistics, double> engineStatistics(int32_t output) {
    SampleStatistics s{};
    double mode = 0;
    EXPECT_EQ(RESULTS_ENGINE(program_.engine, VXK4_CalcAllInputOrOutputStatistics, int16_t(-1), program_.EngineHandle,
                             int32_t(1), int32_t(0), output - 1, &s, &mode, int32_t(0), nullptr, nullptr, int32_t(0),
                             nullptr, nullptr),
              0);
    return {s, mode};
  }
  std::string panel(const char* key) { return program_.window().statusPanels().text(key); }
  Variant runStatus() { return call(*excel_, "Run", {"Vexa.xla!VexaSimulationStatus"}); }
  void shoot(const std::string& name) {
    vexa::ui::testing::settle();
    EXPECT_FALSE(vexa::ui::testing::grabToPng(program_.window(), name).empty());
  }

  // The host with the example workbook, and this program's window over it as the add-in workbook shows it.
  std::filesystem::path openBookAndShowWindow() {
    const auto book = openBusinessModel();
    EXPECT_EQ(call(*excel_, "Run", {"Vexa.xla!VexaCommand_ShowResultsWindow"}), Variant(true));
    EXPECT_TRUE(waitUntil([&] { return program_.mainWindow && program_.mainWindow->isVisible(); }, 60000));
    return book;
  }
  // The example model (whose inputs are collected, for tornado graphs, sensitivities and the input data) with
  // two more outputs, of a range ("Years").
  void addRangeOutputs() {
    const std::pair<const char*, const char*> cells[] = {{"Model!C14", "=VexaOutput(\"Year 1\",\"Years\",1)+B14"},
                                                         {"Model!C15", "=VexaOutput(\"Year 2\",\"Years\",2)+B14*2"}};
    for (const auto& [cell, formula] : cells)
      vexa::automation::put(*get(*excel_, "Range", {cell}).toObject(), "Formula", Variant(formula));
  }
  // Presses the toolbar's Simulate and waits until the run is under way in this program's windows, or has been:
  // on a busy machine a short run may start and end between two looks.
  void startFromToolbar() {
    const auto before = program_.runStartTime;
    ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_VexaSimulate"));
    ASSERT_TRUE(
        waitUntil([&] { return program_.runInProgress == -1 || program_.runStartTime != before; }, 120000));
  }
  // Starts a run from the toolbar and waits for its end; `whileRunning`, when given, is called at its start.
  void runFromToolbar(const std::function<void()>& whileRunning) {
    ASSERT_NO_FATAL_FAILURE(startFromToolbar());
    if (whileRunning) whileRunning();
    ASSERT_TRUE(waitUntil([&] { return !runStatus().isEmpty(); }, 300000));
    ASSERT_TRUE(waitUntil([&] { return panel("ActionLabel") == "Ready"; }, 60000));
  }
  bool enabled(const char* tool) { return program_.window().tools().tool(tool)->enabled; }
  std::vector<std::string> windowMenu() {
    std::vector<std::string> captions;
    for (const std::string& tool : program_.window().tools().band("WindowMenu")->tools)
      captions.push_back(program_.window().tools().tool(tool)->caption);
    return captions;
  }
  // The menu's entries of the shown windows ("&n caption"), after its fixed tools.
  std::vector<std::string> windowEntries() {
    std::vector<std::string> entries;
    for (const std::string& caption : windowMenu())
      if (caption.size() > 1 && caption[0] == '&' && std::isdigit(static_cast<unsigned char>(caption[1])))
        entries.push_back(caption);
    return entries;
  }
  ResultWindow& report(ResultWindowKind kind) { return *program_.windows.reports[static_cast<int>(kind)]; }

  vexa::win::testing::TestEnvironment environment_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;
  std::filesystem::path folder_;
  ResultsProgram program_;
  std::shared_ptr<vexa::automation::Dispatch> excel_;

  // The host with the example workbook open.
  std::filesystem::path openBusinessModel() {
    const auto book = folder_ / "business_model.xlsx";
    std::filesystem::copy_file(std::filesystem::path(VEXA_SOURCE) / "examples/business_model.xlsx", book);
    excel_ = vexa::automation::createObject("Excel.Application");
    call(*get(*excel_, "Workbooks").toObject(), "Open", {book.string()});
    giveLiveRunSettings(book.filename().string());
    return book;
  }
  // Gives the open workbook `workbook` the settings of a run that these tests follow while it goes on: real-time
  // results and the convergence monitor every 5 iterations (a book without settings runs without either).
  void giveLiveRunSettings(const std::string& workbook) {
    const auto names = get(*get(*excel_, "Workbooks", {workbook}).toObject(), "Names").toObject();
    for (const auto& [name, formula] : {std::pair<std::string, std::string>{"VexaHasSettings", "=TRUE"},
                                        {"VexaRealTimeResults", "=TRUE"},
                                        {"VexaMonitorConvergence", "=TRUE"},
                                        {"VexaResultsUpdateFreq", "=5"}})
      call(*names, "Add", {name, formula});
  }
};

}  // namespace vxkrslts
