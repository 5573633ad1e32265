// The statistics worksheet functions end to end: vexa simulate --save writes a workbook whose statistics
// cells hold the run's statistics and whose hidden statistics sheet keeps the values of the cells the
// engine does not know; vexa calc of the saved workbook answers from that sheet. Also the Multi twins
// sample as their plain forms.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <vexa/host/host.h>
#include <vexa/win/testing.h>

#include "vexa_program.h"

namespace {

using namespace vexa;
using Outcome = win::testing::ProgramRun;

using e2e::Cells;
using e2e::Statistics;
using e2e::Vexa;

class StatisticsFunctionsTest : public ::testing::Test {
 protected:
  std::string file(const char* name) const { return (env_.windowsDirectory() / name).string(); }

  win::testing::TestEnvironment env_;  // its KESTRA.INI names the build's bin folder
};

// The report sheet comes first: its cells are calculated before the model's unless a function asks for a
// model cell, so the statistics of sources given by name see this iteration's value only when the host
// calculates that cell on demand.
constexpr const char* kReport[][2] = {
    {"A1", "=VexaMean(\"profit\")"},
    {"A2", "=VexaStdDev(\"Profit\")"},
    {"A3", "=VexaMin(Model!B1)"},
    {"A4", "=VexaMax(Model!B1)"},
    {"A5", "=VexaPercentile(Model!B1,0.05)"},
    {"A6", "=VexaPercentile(Model!B1,0.95)"},
    {"A7", "=VexaTarget(Model!B1,VexaMax(Model!B1))"},
    {"A8", "=VexaData(Model!B1,1)"},
    {"A9", "=VexaMean(\"Nope\")"},
    {"A10", "=VexaMean(5)"},
    {"A11", "=VexaMean(Model!B1,0)"},
    {"A12", "=VexaMean(Model!B1,2)"},
    {"A13", "=VexaData(Model!B1,0)"},
    {"A14", "=VexaData(Model!B1,201)"},
    {"A15", "=VexaMean(INDEX(Model!C1:C2,1))"},
    {"A16", "=VexaStdDev(INDEX(Model!C1:C2,1))"},
    {"A17", "=VexaData(INDEX(Model!C1:C2,1),1)"},
    {"A18", "=VexaMean(\"Profit\",2)"},
};

TEST_F(StatisticsFunctionsTest, ASavedRunHoldsTheRunsStatisticsAndCalcAnswersFromTheHiddenSheet) {
  {
    host::Host host;
    host::Workbook& book = host.addWorkbook("model.xlsx");
    host::Sheet& report = book.addSheet("Report");
    host::Sheet& model = book.addSheet("Model");
    model.setFormula(0, 0, "=VexaNormal(10,2)");
    model.setFormula(0, 1, "=VexaOutput(\"Profit\")+A1*2");
    model.setFormula(0, 2, "=B1+0");  // a cell the engine does not know
    for (const auto& [cell, formula] : kReport) {
      const host::Value at = host.parseReference(cell, host::CellAddress{report.id(), 0, 0});
      report.setFormula(at.areas().front().row1, 0, formula);
    }
    host.saveWorkbook(book, file("model.xlsx"));
  }
  const Outcome run = Vexa({"simulate", file("model.xlsx"), "--iterations", "200", "--seed", "5", "--format", "tsv",
                            "--save", file("saved.xlsx")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::map<std::string, double> engine = Statistics(run.out);

  // The saved values, read without recalculating.
  host::Host host;
  host::Workbook& saved = host.openWorkbook(file("saved.xlsx"));
  const host::Sheet& report = *saved.sheet("Report");
  auto value = [&](uint32_t row) { return report.value(row - 1, 0); };
  auto number = [&](uint32_t row) { return value(row).isNumber() ? value(row).number() : NAN; };
  // The engine keeps floats; the cells saw the doubles.
  auto near = [](double expected) { return 1e-5 * std::max(1.0, std::fabs(expected)); };
  EXPECT_NEAR(number(1), engine.at("mean"), near(engine.at("mean")));
  EXPECT_NEAR(number(2), engine.at("sd"), near(engine.at("sd")));
  EXPECT_NEAR(number(3), engine.at("min"), near(engine.at("min")));
  EXPECT_NEAR(number(4), engine.at("max"), near(engine.at("max")));
  EXPECT_NEAR(number(5), engine.at("p5"), near(engine.at("p5")));
  EXPECT_NEAR(number(6), engine.at("p95"), near(engine.at("p95")));
  EXPECT_EQ(number(7), 1.0);
  struct Error {
    uint32_t row;
    host::ErrorCode error;
  };
  for (const Error& e : {Error{9, host::ErrorCode::NA},
                         {10, host::ErrorCode::Ref},
                         {11, host::ErrorCode::Value},
                         {12, host::ErrorCode::NA},
                         {13, host::ErrorCode::NA},
                         {14, host::ErrorCode::NA},
                         {18, host::ErrorCode::NA}})
    EXPECT_EQ(value(e.row), host::Value(e.error)) << "Report!A" << e.row;
  EXPECT_NEAR(number(15), number(1), near(number(1)));
  EXPECT_NEAR(number(16), number(2), near(number(2)));
  EXPECT_EQ(number(17), number(8));

  // The hidden sheet: a header, then the record of the cell the engine does not know.
  const host::Sheet* hidden = saved.sheet("VexaStatsDataHiddenSheet");
  ASSERT_NE(hidden, nullptr);
  EXPECT_TRUE(hidden->hidden());
  EXPECT_EQ(hidden->value(0, 0), host::Value(0.0));
  EXPECT_GE(hidden->value(0, 2).number(), 1.0);
  EXPECT_EQ(hidden->formula(0, 3), "=VexaReturnFullyQualifiedCellAddr(Model!$C$1)");
  EXPECT_EQ(hidden->value(0, 4), host::Value(200.0));
  EXPECT_EQ(hidden->value(0, 5).number(), number(17));

  // A new spreadsheet process: the name is unknown without a run, the cell the engine did not know comes
  // back from the hidden sheet, for simulation 1 only.
  const Outcome calc = Vexa({"calc", file("saved.xlsx"), "Report!A1:A18"});
  ASSERT_EQ(calc.status, 0) << calc.err;
  const std::map<std::string, std::string> cells = Cells(calc.out);
  EXPECT_EQ(cells.at("Report!A1"), "#N/A");
  EXPECT_EQ(cells.at("Report!A9"), "#N/A");
  EXPECT_EQ(cells.at("Report!A10"), "#REF!");
  EXPECT_EQ(cells.at("Report!A11"), "#VALUE!");
  EXPECT_NEAR(std::stod(cells.at("Report!A15")), number(15), near(number(15)));
  EXPECT_NEAR(std::stod(cells.at("Report!A16")), number(16), near(number(16)));
  EXPECT_NEAR(std::stod(cells.at("Report!A17")), number(17), near(number(17)));

  // A later run keeps the one hidden sheet and rewrites it.
  const Outcome again = Vexa({"simulate", file("saved.xlsx"), "--iterations", "50", "--seed", "6", "--format", "tsv",
                              "--save", file("again.xlsx")});
  ASSERT_EQ(again.status, 0) << again.err;
  host::Workbook& rewritten = host.openWorkbook(file("again.xlsx"));
  ASSERT_EQ(rewritten.sheets().size(), 3u);
  const host::Sheet& rewrittenHidden = *rewritten.sheet("VexaStatsDataHiddenSheet");
  EXPECT_EQ(rewrittenHidden.value(0, 4), host::Value(50.0));
  const host::Value firstValue = rewritten.sheet("Report")->value(16, 0);
  EXPECT_EQ(rewrittenHidden.value(0, 5), firstValue);
  EXPECT_NEAR(rewritten.sheet("Report")->value(14, 0).number(), Statistics(again.out).at("mean"),
              near(Statistics(again.out).at("mean")));
}

TEST_F(StatisticsFunctionsTest, APlainCellWithoutARunOrAHiddenSheetGivesItsOneValue) {
  std::ofstream(file("cell.csv")) << "5,=VexaMean(A1),=VexaStdDev(A1),\"=VexaData(A1,1)\",\"=VexaMean(A1,2)\"\n";
  const Outcome calc = Vexa({"calc", file("cell.csv"), "cell!A1:E1"});
  ASSERT_EQ(calc.status, 0) << calc.err;
  EXPECT_EQ(calc.out, "cell!A1\t5\ncell!B1\t5\ncell!C1\t0\ncell!D1\t5\ncell!E1\t#N/A\n");
}

TEST_F(StatisticsFunctionsTest, AMultiTwinSamplesAsItsPlainForm) {
  std::ofstream(file("plain.csv")) << "\"=VexaNormal(10,2)\",\"=VexaOutput(\"\"Out\"\")+A1*2\"\n";
  std::ofstream(file("multi.csv")) << "\"=VexaNormalMulti(10,2)\",\"=VexaOutput(\"\"Out\"\")+A1*2\"\n";
  std::map<std::string, double> statistics[2];
  int i = 0;
  for (const char* book : {"plain.csv", "multi.csv"}) {
    const Outcome run =
        Vexa({"simulate", file(book), "--iterations", "300", "--seed", "11", "--sampling", "mc", "--format", "tsv"});
    ASSERT_EQ(run.status, 0) << run.err;
    statistics[i++] = Statistics(run.out);
  }
  EXPECT_EQ(statistics[0], statistics[1]);
  EXPECT_GT(statistics[0].at("sd"), 0);
}

}  // namespace
