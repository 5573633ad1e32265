// Trees in a workbook of the host, evaluated by KESTRA32.xll with the real engine: a fixture that opens the
// add-in, the tree add-in workbook and a workbook of tree calculation sheets, with the add-in's exports.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <optional>
#include <string>
#include <vector>

#include <vexa/addins/addin_workbooks.h>
#include <vexa/addins/tree_sheets.h>
#include <vexa/host/host.h>
#include <vexa/win/testing.h>
#include <vexa/xll/application.h>

#include "simulation_session.h"

namespace trees_test {

using vexa::addins::TreeSheet;
using vexa::addins::TreeSheetNode;

class TreeTest : public ::testing::Test {
 protected:
  TreeTest();

  // The workbook of that name with its sheet "Report", made when missing.
  vexa::host::Workbook& Book(const std::string& name);
  // Writes the tree's calculation sheet into `book` and recalculates everything.
  void WriteTree(const TreeSheet& tree, const std::string& book = "Decisions.xlsx");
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
  void* addin_ = nullptr;
};

// The textbook oil-drilling decision with a seismic test as tree `number` (payoffs in thousands).
TreeSheet OilDrillingTree(int number);
// The two-stage investment (pilot first, or invest at once) rolled back on exponential utility, R = 100.
TreeSheet TwoStageInvestmentTree(int number);

}  // namespace trees_test
