// A fixed-seed run gives, bit for bit, the samples it gave when the reference was stored: a book with an
// input of every family the engine samples and formulas of every kind a model has (lookups, financial,
// logical and text functions, ranges and names), Monte Carlo and Latin Hypercube, on the compiled road
// and on the general evaluator. The reference (fixtures/fixed_seed_samples.txt) holds every input's and
// output's stored samples as the bits of their floats; a faster road must not move one of them.
// VEXA_STORE_SAMPLES_REFERENCE=1 writes the reference from the build under test instead of comparing.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "addin_in_host_test.h"

namespace {

using namespace vexa;

constexpr int32_t kIterations = 40;
constexpr int32_t kSeed = 4711;

// One input per family, with parameters a model would give it.
constexpr const char* kInputs[] = {
    "=VexaBeta(2,3)",
    "=VexaBetaGeneral(2,3,0,10)",
    "=VexaBetaSubj(0,3,4,10)",
    "=VexaBinomial(20,0.3)",
    "=VexaChisq(5)",
    "=VexaCumul(0,10,{2,5},{0.3,0.9})",
    "=VexaDiscrete({10,20,50},{0.5,0.3,0.2})",
    "=VexaDuniform({1,4,9,16})",
    "=VexaErf(2)",
    "=VexaErlang(3,2)",
    "=VexaExpon(3)",
    "=VexaExtvalue(5,2)",
    "=VexaGamma(2,3)",
    "=VexaGeneral(0,100,{20,50,80},{1,3,1})",
    "=VexaGeomet(0.2)",
    "=VexaHistogrm(0,30,{1,2,1})",
    "=VexaHypergeo(10,20,50)",
    "=VexaIntUniform(1,100)",
    "=VexaInvgauss(5,10)",
    "=VexaLogistic(0,1)",
    "=VexaLoglogistic(0,2,3)",
    "=VexaLognorm(12,1.5)",
    "=VexaLognorm2(1,0.5)",
    "=VexaNegbin(3,0.4)",
    "=VexaNormal(10,2)",
    "=VexaPareto(3,1)",
    "=VexaPareto2(1,2)",
    "=VexaPearson5(3,2)",
    "=VexaPearson6(2,3,1)",
    "=VexaPert(1,2,5)",
    "=VexaPoisson(4)",
    "=VexaRayleigh(2)",
    "=VexaStudent(5)",
    "=VexaTexpon(5,1,20)",
    "=VexaTlognorm(10,2,6,16)",
    "=VexaTnormal(10,2,7,14)",
    "=VexaTpareto2(1,2,0.5,8)",
    "=VexaTriang(1,2,5)",
    "=VexaTrigen(1,3,8,10,90)",
    "=VexaUniform(5,15)",
    "=VexaWeibull(2,3)",
    "=VexaNormal(10,1,VexaTruncate(8,12))",
    "=VexaGamma(3,2,VexaShift(5))",
};
constexpr int32_t kInputCount = int32_t(std::size(kInputs));

// Formulas of column B over the inputs of column A, the table M1:O10 and the names Rate and Inputs.
constexpr const char* kFormulas[] = {
    "=SUM(Inputs)/43",
    "=AVERAGE(A1:A10)+A11*0.5",
    "=NPV(Rate,A1:A5)",
    "=PMT(Rate/12,36,-A22)",
    "=FV(Rate,10,-A3,-A4)",
    "=PV(Rate,5,-A6)",
    "=VLOOKUP(ABS(A7),$M$1:$O$10,2,TRUE)*0.1+A8",
    "=INDEX($O$1:$O$10,MATCH(ABS(A9),$M$1:$M$10,1))+A10*0.9",
    "=HLOOKUP(2,$M$1:$O$10,1+MOD(INT(ABS(A12)),9),FALSE)",
    "=IF(AND(A13>A14,NOT(A15<0)),A13,0.5*A14)",
    "=IF(OR(A16>5,A17<1),A16*2,A17)+0.1",
    "=IF(A18>A19,\"High\",\"Low\")",
    "=IF(B12=\"High\",LEN(B12)*A20,A21)",
    "=VALUE(LEFT(TEXT(A23,\"0.00\"),3))+LEN(CONCATENATE(B12,\"-\",B12))",
    "=CHOOSE(1+MOD(INT(ABS(A24)),3),A25,A26,A27)",
    "=MAX(A28:A32)-MIN(A33:A37)",
    "=EXP(MIN(A38,5)/10)+LN(1+ABS(A39))",
    "=SUMPRODUCT(A1:A5,A6:A10)",
    "=ROUND(A40*A41,2)",
    "=IFERROR(A42/(A43-A43),-1)",
    "=COUNTIF(Inputs,\">5\")",
    "=IRR(P1:P4)",
    "=0.4*B1+0.3*B2+0.2*B16+B17/100",
    "=MIN(MAX(B22/(ABS(B3)+1),-10),10)",
};
constexpr int32_t kFormulaCount = int32_t(std::size(kFormulas));

class FixedSeedSamplesTest : public e2e::AddinInHostTest {
 protected:
  FixedSeedSamplesTest() {
    openAddin();
    host_.setCalculationMode(host::CalculationMode::Manual);
    host::Workbook& book = host_.addWorkbook("Samples.xlsx");
    host::Sheet& sheet = book.addSheet("Model");
    for (int32_t k = 0; k < kInputCount; ++k) sheet.setFormula(uint32_t(k), 0, kInputs[k]);
    for (uint32_t k = 0; k < 10; ++k) {
      sheet.setValue(k, 12, host::Value(0.5 * k));
      sheet.setValue(k, 13, host::Value(1 + 0.1 * k));
      sheet.setValue(k, 14, host::Value(2 - 0.05 * k));
    }
    sheet.setValue(0, 4, host::Value(0.07));
    // The cash flows of IRR: an outlay, then three inflows that move with the model.
    sheet.setValue(0, 15, host::Value(-100.0));
    for (uint32_t k = 1; k < 4; ++k) sheet.setFormula(k, 15, "=30+A" + std::to_string(k + 1) + "*2");
    book.defineName("Rate", "=Model!$E$1");
    book.defineName("Inputs", "=Model!$A$1:$A$" + std::to_string(kInputCount));
    for (int32_t k = 0; k < kFormulaCount; ++k) sheet.setFormula(uint32_t(k), 1, kFormulas[k]);
    for (int32_t k = 0; k < kFormulaCount; ++k)
      sheet.setFormula(uint32_t(k), 3, "=VexaOutput()+B" + std::to_string(k + 1));
  }

  // Each series' samples as lines "sampling kind index: bits bits ...".
  std::string runLines(const char* sampling, int32_t samplingCode) {
    cli::SimulationSettings settings;
    settings.iterations = kIterations;
    settings.seed = kSeed;
    settings.sampling = samplingCode;
    settings.inputSampleSaving = 2;
    EXPECT_EQ(session_->simulate(settings).status, 0);
    std::string lines;
    for (const auto& [kind, count] : {std::pair{kInputKind, kInputCount}, std::pair{kOutputKind, kFormulaCount}}) {
      for (int32_t index = 0; index < count; ++index) {
        lines += std::string(sampling) + " " + std::to_string(kind) + " " + std::to_string(index) + ":";
        for (float v : engine_->storedValues(kind, 0, index, kIterations)) {
          char bits[12];
          std::snprintf(bits, sizeof bits, " %08x", std::bit_cast<uint32_t>(v));
          lines += bits;
        }
        lines += "\n";
      }
    }
    return lines;
  }

  std::string runBoth() {
    return runLines("mc", cli::kSamplingMonteCarlo) + runLines("lhs", cli::kSamplingLatinHypercube);
  }
};

std::map<std::string, std::string> ByLabel(const std::string& lines) {
  std::map<std::string, std::string> series;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    const auto colon = line.find(':');
    if (colon != std::string::npos) series[line.substr(0, colon)] = line.substr(colon + 1);
  }
  return series;
}

TEST_F(FixedSeedSamplesTest, EverySampleIsTheReferencesOnEveryRoad) {
  const std::string path = std::string(VEXA_FIXTURES_DIR) + "/fixed_seed_samples.txt";
  if (std::getenv("VEXA_STORE_SAMPLES_REFERENCE")) {
    std::ofstream(path) << runBoth();
    GTEST_SKIP() << "reference written to " << path;
  }
  std::ifstream file(path);
  ASSERT_TRUE(file) << path;
  const std::map<std::string, std::string> reference =
      ByLabel(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
  ASSERT_EQ(reference.size(), size_t(2 * (kInputCount + kFormulaCount)));
  for (int road : {0, 1, 2}) {  // compiled (machine code straight, per shape of formula), general
    SCOPED_TRACE(road == 0   ? "compiled road"
                 : road == 1 ? "compiled road, machine code per shape"
                             : "general evaluator");
    host_.setCompiledRecalculation(road < 2);
    host_.setShapeMachineCode(road == 1);
    const std::map<std::string, std::string> run = ByLabel(runBoth());
    for (const auto& [label, samples] : reference) {
      const auto found = run.find(label);
      ASSERT_NE(found, run.end()) << label;
      EXPECT_EQ(found->second, samples) << "series " << label;
    }
  }
}

// The calls of the inputs whose arguments are all constants are taken by the engine directly; each gives
// the sample that calling the procedure gives, bit for bit, on the machine code (straight, and per shape of
// formula) and the interpreted chain.
TEST_F(FixedSeedSamplesTest, DirectCallsGiveTheProceduresSamplesOnEveryRoad) {
  for (int road : {0, 1, 2}) {
    SCOPED_TRACE(road == 0 ? "machine code" : road == 1 ? "machine code per shape" : "interpreted");
    host_.setCompiledRecalculation(true);
    host_.setNativeRecalculation(road < 2);
    host_.setShapeMachineCode(road == 1);
    application_.setDirectCalls(false);
    const std::map<std::string, std::string> called = ByLabel(runBoth());
    application_.setDirectCalls(true);
    const std::map<std::string, std::string> direct = ByLabel(runBoth());
    ASSERT_EQ(called.size(), size_t(2 * (kInputCount + kFormulaCount)));
    EXPECT_EQ(direct, called);
  }
}

}  // namespace
