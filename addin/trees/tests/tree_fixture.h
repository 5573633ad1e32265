// Trees in a workbook of the host, evaluated by KESTRA32.xll with the real engine: a fixture that opens the
// add-in, the tree add-in workbook and a workbook of tree calculation sheets, with the add-in's exports.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <vexa/addins/addin_workbooks.h>
#include <vexa/addins/diagram_sheets.h>
#include <vexa/addins/tree_sheets.h>
#include <vexa/host/host.h>
#include <vexa/win/testing.h>
#include <vexa/xll/application.h>

#include "vexa/cli/engine_probe.h"
#include "vexa/cli/simulation_session.h"

namespace trees_test {

using vexa::addins::DiagramArc;
using vexa::addins::DiagramNode;
using vexa::addins::DiagramSheet;
using vexa::addins::TreeSheet;
using vexa::addins::TreeSheetNode;

class TreeTest : public ::testing::Test {
 protected:
  TreeTest();

  // The workbook of that name with its sheet "Report", made when missing.
  vexa::host::Workbook& Book(const std::string& name);
  // Writes the tree's calculation sheet into `book` and recalculates everything.
  void WriteTree(const TreeSheet& tree, const std::string& book = "Decisions.xlsx");
  // Writes the diagram's description sheet into `book` and recalculates everything.
  void WriteDiagram(const DiagramSheet& diagram, const std::string& book = "Decisions.xlsx");
  // Element i (0 to 4) of the diagram's DendInflEvaluate result.
  vexa::host::Value DiagramResult(int number, int i, const std::string& book = "Decisions.xlsx");
  // The diagram tree's node reached from the root by these branches (1-based), through DendGetNodeInfo.
  int32_t DiagramTreeNode(int number, std::initializer_list<int> branches, const std::string& book = "Decisions.xlsx");

  // A formula's value in a report cell of the book (e.g. "=treeValue(treeCalc_1!A1,3)").
  vexa::host::Value Evaluate(const std::string& formula, const std::string& book = "Decisions.xlsx");
  double Number(const std::string& formula, const std::string& book = "Decisions.xlsx");

  template <typename Function>
  Function* Export(const char* name) {
    void* entry = dlsym(addin_, name);
    EXPECT_NE(entry, nullptr) << name;
    return reinterpret_cast<Function*>(entry);
  }

  vexa::win::testing::TestEnvironment env_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;
  vexa::host::Host host_;
  vexa::xll::Application application_;
  std::optional<vexa::cli::SimulationSession> session_;
  std::optional<vexa::cli::testing::EngineProbe> engine_;
  void* addin_ = nullptr;
};

// The textbook oil-drilling decision with a seismic test as tree `number` (payoffs in thousands).
TreeSheet OilDrillingTree(int number);
// The oil-drilling decision as a diagram: Survey? (decision), Result (chance, conditioned on Oil and
// Survey), Drill? (decision, informed by Survey and Result), Oil (chance), Payoff (value). With `noResultState`
// the result has a third state "No result", certain without a survey; without it the survey's structure rule
// skips the result when there is no survey.
DiagramSheet OilDrillingDiagram(int number, bool noResultState);
// Test and treat: Disease (chance, prevalence 0.1), Test (chance: sensitivity 0.9, specificity 0.8), Treat?
// (decision informed by the test), Outcome (value of disease and treatment).
DiagramSheet MedicalDiagram(int number);

// The two-stage investment (pilot first, or invest at once) rolled back on exponential utility, R = 100.
TreeSheet TwoStageInvestmentTree(int number);

}  // namespace trees_test
