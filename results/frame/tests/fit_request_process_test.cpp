// The fit request as the model program meets it: a program on the session bus plays the model program and
// writes down every FitSimResult it is called with (the tests run under dbus-run-session).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <vexa/automation/dispatch.h>
#include <vexa/automation/objects.h>
#include <vexa/automation/server.h>
#include <vexa/ui/testing.h>
#include <vexa/ui/tree_view.h>
#include <vexa/win/testing.h>

#include "fit_request.h"
#include "main_window.h"
#include "results_program.h"
#include "variable_tree.h"

namespace vxkrslts {
namespace {

std::vector<std::string> Lines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class FitRequestTest : public ::testing::Test {
 protected:
  FitRequestTest() {
    vexa::ui::testing::application();
    vexa::automation::registerServerProgram(kModelResultsProgId, MODEL_PROGRAM_PEER);
    program.settings.Iterations = 500;
    program.SimulationCount = 1;
    ResultLists& l = program.lists;
    l.OutputCount = 3;
    l.InputCount = 2;
    l.outputs.resize(4);
    l.inputs.resize(3);
    for (int i = 1; i <= 3; ++i) l.outputs[i].Cell = "D" + std::to_string(2 + i);
    for (int i = 1; i <= 2; ++i) l.inputs[i].Cell = "B" + std::to_string(i);
  }

  std::vector<std::string> calls() { return Lines(environment.windowsDirectory() / "fit_requests.log"); }

  vexa::win::testing::TestEnvironment environment;
  ResultsProgram program;
};

TEST_F(FitRequestTest, OneSimulationSendsEachSelectedVariableInTreeOrder) {
  // Output 3 in D5, output 1, input 2 and a group node (0) that stands for no single variable.
  FitSelectedVariables(program, {3, 1, 0, 5}, nullptr);
  EXPECT_EQ(calls(), (std::vector<std::string>{"1 0 2 0 499 0 Fit: Sim#1 D5 -> 0", "1 0 0 0 499 0 Fit: Sim#1 D3 -> 0",
                                               "0 0 1 0 499 0 Fit: Sim#1 B2 -> 0"}));
}

TEST_F(FitRequestTest, SeveralSimulationsSendWhatTheDialogChoseWithTheFilterFlag) {
  program.SimulationCount = 3;
  program.filtersActive = true;
  int32_t dialogVariable = 0;
  FitSelectedVariables(program, {1, 2}, [&](int32_t first) {
    dialogVariable = first;
    return std::optional<std::vector<FitChoice>>({{1, 2}, {1, 3}});
  });
  EXPECT_EQ(dialogVariable, 1);
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"1 1 0 0 499 1 Fit: Sim#2 D3 -> 0", "1 2 0 0 499 1 Fit: Sim#3 D3 -> 0"}));

  FitSelectedVariables(program, {1}, [](int32_t) { return std::optional<std::vector<FitChoice>>(); });
  EXPECT_EQ(calls().size(), 2u);  // a cancelled dialog asks for nothing
}

// The fit tool of the menu and of the tree's pop-up: the selected nodes, decoded in the tree's order.
TEST_F(FitRequestTest, TheFitToolSendsTheResultsOfTheSelectedTreeNodes) {
  ResultLists& l = program.lists;
  for (int i = 1; i <= 3; ++i) l.outputs[i].Name = "Out" + std::to_string(i);
  for (int i = 1; i <= 2; ++i) l.inputs[i].Name = "In" + std::to_string(i);
  MainWindow& window = program.window();
  FillVariableTree(window.tree(), l);
  window.tree().setSelected(OutputNodeKey(3, "Out3"), true);
  window.tree().setSelected(InputNodeKey(2, "In2"), true);
  window.tools().setEnabled("ID_FitInVxkModel", true);
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_FitInVxkModel"));
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"1 0 2 0 499 0 Fit: Sim#1 D5 -> 0", "0 0 1 0 499 0 Fit: Sim#1 B2 -> 0"}));

  // With several simulations the select-variables dialog chooses: here its preselected second entry, the
  // first node in simulation 2.
  program.SimulationCount = 2;
  program.selection.preselectEntry = 2;
  ASSERT_TRUE(vexa::ui::testing::clickTool(window.toolbar(), "ID_FitInVxkModel"));
  ASSERT_EQ(calls().size(), 3u);
  EXPECT_EQ(calls().back(), "1 1 2 0 499 0 Fit: Sim#2 D5 -> 0");
}

TEST_F(FitRequestTest, TheModelProgramRefusesMoreThanItsIterationLimit) {
  program.settings.Iterations = kFitIterationLimit + 1;
  RequestFitInModel(program, 1, 0, 0, 0, "D3");
  program.settings.Iterations = kFitIterationLimit;
  RequestFitInModel(program, 1, 0, 0, 0, "D3");
  EXPECT_EQ(calls(), (std::vector<std::string>{"1 0 0 0 100000 0 Fit: Sim#1 D3 -> -4400",
                                               "1 0 0 0 99999 0 Fit: Sim#1 D3 -> 0"}));
}

TEST_F(FitRequestTest, AModelProgramThatCannotBeHadLeavesNoTrace) {
  vexa::automation::unregisterServerProgram(kModelResultsProgId);
  vexa::win::testing::ScriptedMessageBoxes boxes;
  EXPECT_NO_THROW(RequestFitInModel(program, 1, 0, 0, 0, "D3"));
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_TRUE(calls().empty());
}

}  // namespace
}  // namespace vxkrslts
