// The user's formulas through the commands a user runs: vexa simulate --save, of a Monte Carlo or a what-if run,
// gives back every cell's formula and every name as written (blanks, line breaks, quotes, case of functions and
// references, number forms, long formulas), inputs and correlated inputs alike; and vexa calc of a book with the
// whole-run command in a worksheet cell runs no simulation.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <vexa/files/workbook_file.h>
#include <vexa/host/host.h>
#include <vexa/win/testing.h>

#include "vexa_program.h"

namespace {

using namespace vexa;
using Outcome = win::testing::ProgramRun;
using e2e::Cells;
using e2e::Vexa;

class UserFormulasTest : public ::testing::Test {
 protected:
  std::string file(const char* name) const { return (env_.windowsDirectory() / name).string(); }

  // Every formula of the file's sheets, and its names, by place.
  static std::map<std::string, std::string> Formulas(const std::string& path) {
    std::map<std::string, std::string> all;
    const files::WorkbookFile book = files::readWorkbookFile(path);
    for (const auto& sheet : book.sheets)
      for (const auto& cell : sheet.cells)
        if (!cell.formula.empty())
          all[sheet.name + "!" + std::to_string(cell.row) + "," + std::to_string(cell.column)] = cell.formula;
    for (const auto& name : book.names) all["name " + name.name] = name.formula;
    return all;
  }

  win::testing::TestEnvironment env_;  // its KESTRA.INI names the build's bin folder
};

// As a user writes formulas: blanks and line breaks, quotes a reference does not need, lower and mixed case,
// numbers in the forms typed, and a formula longer than a counted text holds.
std::string LongFormula() {
  std::string text = "=VexaNormal( 100 , 10 )";
  for (int k = 0; k < 40; ++k) text += " + SUM( A1 , 1.50 )";
  return text;
}

// By the sampling the run is given.
class SavedRunTest : public UserFormulasTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SavedRunTest, GivesEveryFormulaBackAsWritten) {
  {
    host::Host host;
    host::Workbook& book = host.addWorkbook("model.xlsx");
    host::Sheet& model = book.addSheet("Model");
    model.setValue(0, 1, host::Value(5.0));                                     // B1
    model.setValue(0, 3, host::Value(std::string("Grp1")));                     // D1
    model.setFormula(0, 0, "=VexaNormal(10,2) + 1");                            // A1
    model.setFormula(1, 0, "=vexanormal(10,2)+SUM( 1, 2 )");                    // A2
    model.setFormula(2, 0, "=VexaUniform(0,1)+'Model'!B1");                     // A3
    model.setFormula(3, 0, "= VexaPert( 0 , 1 , 2 )\n  +  VexaTriang(0,1,2)");  // A4
    model.setFormula(4, 0, "=VexaNormal(0,1)*1E+3+1.50 ");                      // A5
    model.setFormula(5, 0, "=VexaNormal(0, 1, VexaIndep( D1 ))");               // A6
    model.setFormula(6, 0, "=VexaNormal(0,1,VexaDep( D1 , 0.8 ))");             // A7
    model.setFormula(7, 0, LongFormula());                                      // A8
    model.setFormula(8, 0, "=VexaNormal(b1,2)");                                // A9
    model.setFormula(9, 0, "=sum(b1:b3)+VexaUniform(0,1)+'Model'!$b$1");        // A10
    model.setFormula(10, 0, "=  vexavary( 10 , 8 , 12 , 2 , 3 )  * b1");        // A11
    model.setFormula(11, 0, "=VexaNormal(0,1,VexaDep( d1 , 0.5 ))+Model!b:b");  // A12
    model.setFormula(12, 0, "=Sum( aB1:Ab$3 )+vexaNormal(0,1)*True+model!aA:Bb-false");  // A13
    model.setFormula(0, 2, "=VexaOutput( \"p\" ) + A1 + A3 + A8 + a11");        // C1
    model.setFormula(1, 2, "=SUM( 1 , 2 )");                                    // C2
    model.setFormula(2, 2, "=sum( a9 , $a$10 )");                               // C3
    book.defineName("Base", "=Model!$B$1");
    book.defineName("low", "=model!$b$2:b3");
    book.defineName("Mixed", "=mODel!$aB$1:Bc2");
    host.saveWorkbook(book, file("model.xlsx"));
  }
  const auto before = Formulas(file("model.xlsx"));
  ASSERT_EQ(before.at("Model!3,0"), "= VexaPert( 0 , 1 , 2 )\n  +  VexaTriang(0,1,2)") << "the file keeps the text";
  ASSERT_GT(before.at("Model!7,0").size(), 600u);

  const Outcome run = Vexa({"simulate", file("model.xlsx"), "--iterations", "50", "--seed", "5", "--sampling",
                            GetParam(), "--format", "tsv", "--save", file("saved.xlsx")});
  ASSERT_EQ(run.status, 0) << run.err;
  auto after = Formulas(file("saved.xlsx"));
  // The run's statistics sheet is the run's own; the user's sheets and names are compared cell by cell.
  std::erase_if(after, [](const auto& entry) { return entry.first.starts_with("VexaStatsDataHiddenSheet!"); });
  for (const auto& [place, formula] : before) EXPECT_EQ(after[place], formula) << place;
  EXPECT_EQ(after.size(), before.size());
}

INSTANTIATE_TEST_SUITE_P(Sampling, SavedRunTest, ::testing::Values("mc", "whatif"));

// The whole-run command is a command: a worksheet cell holding it is calculated without running a simulation.
TEST_F(UserFormulasTest, CalcOfABookWithTheWholeRunCommandInACellRunsNoSimulation) {
  {
    host::Host host;
    host::Workbook& book = host.addWorkbook("command.xlsx");
    host::Sheet& model = book.addSheet("Model");
    model.setFormula(0, 0, "=VexaNormal( 10 , 2 )");
    model.setFormula(0, 1, "=VexaOutput()+A1");
    model.setValue(0, 23, host::Value(0.0));
    model.setFormula(0, 7, "=xDoSim(1,100,0,\"\",0,0,0,0,1,5,3,FALSE,0)");
    host.saveWorkbook(book, file("command.xlsx"));
  }
  const Outcome calc = Vexa({"calc", file("command.xlsx"), "Model!H1"});
  ASSERT_EQ(calc.status, 0) << calc.err;
  EXPECT_EQ(Cells(calc.out).at("Model!H1"), "#VALUE!");
  // A run shows its progress; a calculation does not.
  EXPECT_EQ(calc.err.find('%'), std::string::npos) << calc.err;
}

}  // namespace
