// The add-in's formula rewriting in whole runs: the older road's whole-run command xDoSim simulates a book
// whose inputs are correlated by VexaIndep/VexaDep and VexaCorrmat to the end, and gives every formula back
// byte for byte; a run of sampled and collected forms, a correlation substitution and its restore leave
// the book unchanged, also when a step fails half-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include <vexa/host/host.h>
#include <vexa/win/ini.h>
#include <vexa/win/library.h>
#include <vexa/win/testing.h>
#include <vexa/xll/application.h>

#include "addin_in_host_test.h"
#include "vexa/cli/engine_probe.h"
#include "vexa/cli/simulation_session.h"
#include "vxk/lifecycle.h"
#include "vxk/vary_tables.h"

namespace {

using namespace vexa;


class FormulaRewritingTest : public e2e::AddinInHostTest {
 protected:
  // The host's list separator is set before the add-in opens, which reads it then.
  explicit FormulaRewritingTest(char listSeparator = ',') {
    auto international = host_.international();
    international.listSeparator = listSeparator;
    host_.setInternational(international);
    openAddin();
    host_.setCalculationMode(host::CalculationMode::Manual);
    book_ = &host_.addWorkbook("Model.xlsx");
  }

  std::map<std::string, std::string> Formulas() const {
    std::map<std::string, std::string> all;
    for (const host::Sheet* sheet : book_->sheets())
      for (uint32_t r = 0; r < 10; ++r)
        for (uint16_t c = 0; c < 8; ++c)
          if (sheet->hasFormula(r, c))
            all[sheet->name() + "!" + std::to_string(r) + "," + std::to_string(c)] = sheet->formula(r, c);
    return all;
  }

  // Runs xDoSim as a macro sheet's macro does: RUN of the macro's cell, which calls the command and returns its
  // status; column X of that sheet names the outputs.
  host::Value RunXDoSim(int32_t iterations, const std::vector<std::string>& outputs) {
    host::Sheet& macro = host_.addWorkbook("Run.xlsm").addSheet("Macro1", host::SheetKind::MacroSheet);
    macro.setValue(0, 23, host::Value(double(outputs.size())));
    for (std::size_t k = 0; k < outputs.size(); ++k) macro.setValue(uint32_t(k + 1), 23, host::Value(outputs[k]));
    // One simulation, Latin Hypercube with seed 5: a run that needs the function scan and the substitution.
    macro.setFormula(0, 0,
                     "=RETURN(xDoSim(1," + std::to_string(iterations) + ",0,\"\",0,0,0,0," +
                         std::to_string(outputs.size()) + ",5,3,FALSE,0))");
    return application_.runMacro("[Run.xlsm]Macro1!A1");
  }

  cli::SimulationOutcome simulate(int32_t iterations) {
    cli::SimulationSettings settings;
    settings.iterations = iterations;
    settings.seed = 3;
    return session_->simulate(settings);
  }

  std::vector<float> Stored(int32_t output, int32_t iterations) {
    return engine_->storedValues(kOutputKind, 0, output, iterations);
  }

  host::Workbook* book_ = nullptr;
};

// Spearman's rank correlation of two samples without ties.
double RankCorrelation(const std::vector<float>& a, const std::vector<float>& b) {
  auto ranks = [](const std::vector<float>& v) {
    std::vector<std::size_t> order(v.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return v[i] < v[j]; });
    std::vector<double> r(v.size());
    for (std::size_t k = 0; k < order.size(); ++k) r[order[k]] = double(k);
    return r;
  };
  const auto ra = ranks(a), rb = ranks(b);
  const double n = double(a.size()), mean = (n - 1) / 2;
  double sab = 0, saa = 0, sbb = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    sab += (ra[k] - mean) * (rb[k] - mean);
    saa += (ra[k] - mean) * (ra[k] - mean);
    sbb += (rb[k] - mean) * (rb[k] - mean);
  }
  return sab / std::sqrt(saa * sbb);
}

// Every case runs with the host's list separator "," and with ";".
class RoundTripTest : public FormulaRewritingTest, public ::testing::WithParamInterface<char> {
 protected:
  RoundTripTest() : FormulaRewritingTest(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(ListSeparators, RoundTripTest, ::testing::Values(',', ';'),
                         [](const auto& info) { return info.param == ',' ? "Comma" : "Semicolon"; });

TEST_P(RoundTripTest, XDoSimCorrelatesTheInputsOfAPairAndAMatrixAndGivesTheFormulasBack) {
  host::Sheet& sheet = book_->addSheet("Model");
  sheet.setValue(0, 0, host::Value(std::string("pair \"one\"")));
  sheet.setFormula(0, 1, "=VexaIndep(A1)+VexaNormal(0,1)");
  sheet.setFormula(1, 1, "=VexaDep(A1,0.8)+VexaNormal(0,1)");
  for (uint32_t r = 0; r < 2; ++r)
    for (uint16_t c = 0; c < 2; ++c) sheet.setValue(r, uint16_t(4 + c), host::Value(r == c ? 1.0 : -0.6));
  sheet.setFormula(2, 1, "=VexaCorrmat(E1:F2,1)+VexaUniform(0,1)");
  sheet.setFormula(3, 1, "=VexaCorrmat(E1:F2,2)+VexaUniform(0,1)");
  for (uint32_t r = 0; r < 4; ++r) sheet.setFormula(r, 2, "=B" + std::to_string(r + 1));
  const auto before = Formulas();
  constexpr int32_t n = 2000;
  const host::Value status = RunXDoSim(
      n, {"[Model.xlsx]Model!$C$1", "[Model.xlsx]Model!$C$2", "[Model.xlsx]Model!$C$3", "[Model.xlsx]Model!$C$4"});
  ASSERT_TRUE(boxes_.shown().empty()) << boxes_.shown()[0].text;
  EXPECT_EQ(status, host::Value(0.0));
  EXPECT_EQ(Formulas(), before);
  const std::vector<float> indep = Stored(0, n), dep = Stored(1, n), first = Stored(2, n), second = Stored(3, n);
  // Each input still has its own distribution, and the pairs are rank-correlated as asked.
  EXPECT_NEAR(std::accumulate(indep.begin(), indep.end(), 0.0) / n, 0.0, 0.1);
  EXPECT_NEAR(std::accumulate(first.begin(), first.end(), 0.0) / n, 0.5, 0.03);
  // A dependent input's uniform is 0.8 u1 + 0.2 u2 (made uniform again): Spearman's 0.972 against u1 (200,000
  // draws in Python: u1, u2 = random(), v = 0.8 * u1 + 0.2 * u2, rank correlation of u1 and v).
  EXPECT_NEAR(RankCorrelation(indep, dep), 0.972, 0.01);
  EXPECT_NEAR(RankCorrelation(first, second), -0.6, 0.05);
}

TEST_P(RoundTripTest, XDoSimRefusedHalfWayGivesTheFormulasBack) {
  host::Sheet& sheet = book_->addSheet("Model");
  sheet.setValue(0, 0, host::Value(std::string("pair")));
  sheet.setFormula(0, 1, "=VexaIndep(A1)+VexaNormal(0,1)");
  sheet.setFormula(1, 1, "=VexaDep(A1,0.5)+VexaNormal(0,1)");
  sheet.setFormula(2, 1, "=B1+B2");
  // The engine refuses a correlation function that no distribution call follows, after the group argument
  // of this cell was made a constant and the cells above it were rewritten.
  sheet.setFormula(3, 1, "=SUM(B1:B2,VexaIndep(A1))");
  const auto before = Formulas();
  RunXDoSim(10, {"[Model.xlsx]Model!$B$3"});
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, "A VexaIndep(c) or VexaDep(c) is the last function in a cell");
  EXPECT_EQ(Formulas(), before);
}

// The older road run as a user runs it: RUN of a worksheet cell holding xDoSim, under automatic and manual
// calculation, twice. Each run substitutes and restores the model's formulas as written; recalculations during a
// run never run the command in its cell again.
TEST_P(RoundTripTest, XDoSimRunFromItsCellTwiceGivesTheFormulasBackAsWritten) {
  for (const host::CalculationMode mode : {host::CalculationMode::Automatic, host::CalculationMode::Manual}) {
    host_.setCalculationMode(mode);
    host::Workbook& book = host_.addWorkbook(mode == host::CalculationMode::Manual ? "Manual.xlsx" : "Auto.xlsx");
    host::Sheet& sheet = book.addSheet("Sheet1");
    sheet.setFormula(0, 1, "=VexaNormal(10, 2)");
    sheet.setFormula(6, 1, "= VexaPert( 0 , 1 , 2 )  +  VexaTriang(0,1,2)");
    sheet.setFormula(7, 1, "=VexaUniform(0,1,VexaName(\"u1\"),VexaCollect())");
    sheet.setFormula(8, 1, "=vexaNormal(1,2)*True+Sum( aB1:Ab$3 )+sheet1!cD:Dc");
    sheet.setFormula(0, 2, "=VexaOutput(\"o\") + B1 + B7 + B8");
    sheet.setValue(0, 23, host::Value(0.0));
    sheet.setFormula(0, 7, "=xDoSim(1,200,0,\"\",0,0,0,0,1,5,3,FALSE,0)");
    sheet.setFormula(1, 7, "=RETURN()");
    std::map<std::string, std::string> before;
    sheet.forEachCell([&](uint32_t r, uint16_t c, const host::Value&) {
      if (sheet.hasFormula(r, c)) before[std::to_string(r) + "," + std::to_string(c)] = sheet.formula(r, c);
    });
    for (int run = 1; run <= 2; ++run) {
      application_.runMacro("[" + book.name() + "]Sheet1!H1");
      ASSERT_TRUE(boxes_.shown().empty()) << boxes_.shown()[0].text;
      int32_t simulation = 0, iteration = 0;
      engine_->library().bind<decltype(VXK4_GetSimStats)>("VXK4_GetSimStats")(engine_->handle(), &simulation,
                                                                              &iteration);
      EXPECT_EQ(iteration, 200) << "the run went through, run " << run;
      for (const auto& [place, formula] : before) {
        const std::size_t comma = place.find(',');
        EXPECT_EQ(sheet.formula(uint32_t(std::stoul(place)), uint16_t(std::stoul(place.substr(comma + 1)))), formula)
            << place << ", run " << run;
      }
    }
    host_.closeWorkbook(book);
  }
}

TEST_P(RoundTripTest, ARunOfSampledCollectedAndMatrixFormulasGivesTheBookBack) {
  host::Sheet& sheet = book_->addSheet("Model");
  for (uint32_t r = 0; r < 2; ++r)
    for (uint16_t c = 0; c < 2; ++c) sheet.setValue(r, uint16_t(4 + c), host::Value(r == c ? 1.0 : 0.7));
  sheet.setFormula(0, 1, "=VexaNormal(10,2,VexaCollect())");
  sheet.setFormula(1, 1, "=VexaTriang(1,2,VexaNormal(4,0.5),VexaName(\"T \"\"x\"\"\"))");
  sheet.setFormula(2, 1, "=VexaUniform(0,1,VexaCorrmat(E1:F2,1))");
  sheet.setFormula(3, 1, "=VexaUniform(0,1,VexaCorrmat(E1:F2,2),VexaTruncate(,0.9))");
  sheet.setFormula(0, 2, "=VexaOutput(\"Sum\")+B1+ROUND(B2,2)");
  sheet.setFormula(1, 2, "=VexaOutput(\"Matrix\")+B3-B4");
  const auto before = Formulas();
  const std::size_t sheets = book_->sheets().size();
  cli::SimulationSettings settings;
  settings.iterations = 400;
  settings.seed = 3;
  const cli::SimulationOutcome outcome = session_->simulate(settings);
  ASSERT_TRUE(boxes_.shown().empty()) << boxes_.shown()[0].text;
  ASSERT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.inputs, 5);
  ASSERT_EQ(outcome.statistics.size(), 2u);
  EXPECT_NEAR(outcome.statistics[0].mean, 10 + (1 + 2 + 4) / 3.0, 0.3);
  EXPECT_EQ(Formulas(), before);
  EXPECT_EQ(book_->sheets().size(), sheets);
}

TEST_P(RoundTripTest, ARunRefusedHalfWayGivesTheBookBack) {
  host::Sheet& sheet = book_->addSheet("Model");
  sheet.setFormula(0, 1, "=VexaNormal(10,2,VexaCollect())");
  sheet.setFormula(1, 1, "=VexaUniform(0,1)");
  // Sixty calls whose sampled form passes the 1,024 characters of a run formula: the set-up stops at this cell.
  std::string crowded = "=VexaOutput()";
  for (int k = 0; k < 60; ++k) crowded += "+VexaNormal(1,1)";
  sheet.setFormula(2, 1, crowded);
  const auto before = Formulas();
  const cli::SimulationOutcome outcome = simulate(10);
  EXPECT_EQ(outcome.status, 44);
  EXPECT_EQ(Formulas(), before);
}

TEST_P(RoundTripTest, NumbersWrappedForAutomaticVaryGoThroughARunAndBack) {
  host::Sheet& sheet = book_->addSheet("Model");
  sheet.setValue(0, 0, host::Value(5.0));
  sheet.setFormula(1, 0, "=A1*1.5+VexaNormal(10,2)");
  sheet.setFormula(2, 0, "=VexaOutput()+ROUND(A2,1)");
  const std::string system = win::getProfileString("Directories", "System", "", "KESTRA.INI");
  const win::Library addin = win::Library::load(system, "KESTRA32.XLL");
  engine_->library().bind<decltype(VXK4_SetVaryDefaults)>("VXK4_SetVaryDefaults")(engine_->handle(), 0.9, 1.1, 0, 0, 0,
                                                                                  nullptr);
  ASSERT_EQ(addin.bind<int16_t(const char*, int16_t, int16_t)>("VexaGetCellPrec")("[Model.xlsx]Model!A3", 2, 1), 0);
  const auto wrapped = Formulas();
  EXPECT_EQ(wrapped.at("Model!0,0"), "=VEXAAUTOVARY(5,0.9,1.1)");
  EXPECT_EQ(wrapped.at("Model!1,0"), "=A1*VEXAAUTOVARY(1.5,0.9,1.1)+VexaNormal(10,2)");
  EXPECT_EQ(wrapped.at("Model!2,0"), "=VexaOutput()+ROUND(A2,1)");
  const cli::SimulationOutcome outcome = simulate(100);
  ASSERT_TRUE(boxes_.shown().empty()) << boxes_.shown()[0].text;
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(Formulas(), wrapped);
}

TEST_P(RoundTripTest, SampledCallsLeftInACellAreWrittenBackInTheHostsSyntaxBeforeARun) {
  host::Sheet& sheet = book_->addSheet("Model");
  // What a run that never ended leaves: the sampled forms of a Collect input and of a truncated one.
  sheet.setFormula(0, 1, "=VexaSDSN(0,21,10,2,,1,,,,,,,,0,,,)");
  sheet.setFormula(1, 1, "=VexaSDSN(1,33,0,1,,,,0.1,0.9,,,,,0,,,)");
  sheet.setFormula(2, 1, "=VexaOutput()+B1+B2");
  const cli::SimulationOutcome outcome = simulate(50);
  ASSERT_TRUE(boxes_.shown().empty()) << boxes_.shown()[0].text;
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.inputs, 2);
  EXPECT_EQ(sheet.formula(0, 1), "=VexaNormal(10,2,VexaCollect())");
  EXPECT_EQ(sheet.formula(1, 1), "=VexaUniform(0,1,VexaTruncate(0.1,0.9))");
}

}  // namespace
