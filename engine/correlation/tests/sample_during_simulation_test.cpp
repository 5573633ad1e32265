// Sampling during simulation: short and full forms, distribution codes, and every setting of the
// trailer (collect, shift, truncation, lock, correlation kinds, stress).
#include <vexa/xll/xloper.h>

#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "density_binding.h"
#include "engine_run_fixture.h"
#include "constant_parameters.h"
#include "lifecycle/input_uniforms.h"
#include "model_info_set.h"
#include "sample_during_simulation.h"
#include "vxk/correlation.h"
#include "vxk/lifecycle.h"
#include "vxk/results_store.h"
#include "vxk/value_markers.h"

extern "C" {
XLOPER* SampleDuringSimulation3(int32_t callIndex, int16_t code, XLOPER* a);
XLOPER* SampleDuringSimulation4(int32_t callIndex, int16_t code, XLOPER* a, XLOPER* b);
XLOPER* SampleDuringSimulation5(int32_t callIndex, int16_t code, XLOPER* a, XLOPER* b, XLOPER* c);
XLOPER* SampleDuringSimulation6(int32_t callIndex, int16_t code, XLOPER* a, XLOPER* b, XLOPER* c, XLOPER* d);
XLOPER* SampleDuringSimulation7(int32_t callIndex, int16_t code, XLOPER* a, XLOPER* b, XLOPER* c, XLOPER* d, XLOPER* e);
XLOPER* SampleDuringSimulationN(int32_t callIndex, int16_t code, XLOPER* a0, XLOPER* a1, XLOPER* a2, XLOPER* a3,
                                XLOPER* a4, XLOPER* a5, XLOPER* a6, XLOPER* a7, XLOPER* a8, XLOPER* a9, XLOPER* a10,
                                XLOPER* a11, XLOPER* a12, XLOPER* a13, XLOPER* a14, XLOPER* a15, XLOPER* a16,
                                XLOPER* a17, XLOPER* a18, XLOPER* a19);
int VexaPrepareDirectCall(const void* procedure, const uint64_t* words, int count, VexaDirectCall* call);
}

namespace vxk::testing {
namespace {

using correlation::kFullFormArguments;
using correlation::SampleDuringSimulationCore;
using correlation::SdsValue;

constexpr int16_t kNormal = 21;
constexpr int16_t kUniform = 33;

SdsValue Num(double value) { return SdsValue::Number(value); }
SdsValue Missing() { return {}; }

// The full form's arguments: the parameters, then trailer positions 1 .. (each given position set).
std::vector<SdsValue> FullForm(std::vector<SdsValue> parameters, std::vector<std::pair<int, SdsValue>> trailer) {
  std::vector<SdsValue> arguments = parameters;
  arguments.resize(kFullFormArguments);
  for (const auto& [position, value] : trailer) arguments[parameters.size() + position - 1] = value;
  return arguments;
}

class SampleDuringSimulation : public EngineRunTest {
 protected:
  SampleDuringSimulation() {
    VXK4_SetSampleDuringSimulationMode(0, 1);
    EXPECT_EQ(startRun(1, 200, 8, kMonteCarlo, 2024), 0);
    VXK4_StartSim(0);
    EXPECT_EQ(VXK4_StartIter(0), 0);
  }

  std::optional<double> full(int32_t callIndex, int16_t code, const std::vector<SdsValue>& arguments) {
    return SampleDuringSimulationCore(kFullFormArguments, true, callIndex, code, arguments);
  }
  std::optional<double> shortForm(int32_t callIndex, int16_t code, const std::vector<SdsValue>& parameters) {
    return SampleDuringSimulationCore(static_cast<int16_t>(parameters.size()), false, callIndex, code, parameters);
  }
  void nextIteration() {
    EXPECT_EQ(VXK4_EndIter(0), 0);
    EXPECT_EQ(VXK4_StartIter(0), 0);
  }
};

TEST_F(SampleDuringSimulation, ShortFormsAndCodes) {
  const std::optional<double> sample = shortForm(5, kNormal, {Num(10), Num(1)});
  ASSERT_TRUE(sample.has_value());
  // The input's uniform is fixed for the iteration: a Multi code samples the same value.
  EXPECT_EQ(shortForm(5, 1000 + kNormal, {Num(10), Num(1)}), sample);
  EXPECT_EQ(state().multiFunctionFlag, 0);                     // cleared after the call
  EXPECT_FALSE(shortForm(5, kNormal, {Num(10)}).has_value());  // no standard deviation
  EXPECT_FALSE(shortForm(5, kNormal, {Num(10), SdsValue::Text("x")}).has_value());
  EXPECT_FALSE(shortForm(5, 50, {Num(10), Num(1)}).has_value());  // no such kind
  EXPECT_FALSE(state().multiFunctionFlag);
  EXPECT_FALSE(shortForm(5, 1050, {Num(10), Num(1)}).has_value());
  EXPECT_EQ(state().multiFunctionFlag, 0);  // an unknown kind leaves no flag behind
  // An array parameter given as a number, and a Vary whose distribution text does not fit.
  const SdsValue outcomes[3] = {Num(1), SdsValue::Of(SdsValue::Type::Blank), Num(3)};
  const SdsValue array = SdsValue::Array(1, 3, outcomes);
  EXPECT_TRUE(shortForm(6, 5, {array}).has_value());
  EXPECT_TRUE(shortForm(6, 5, {Num(4)}).has_value());
  const std::string longName(40, 'n');
  EXPECT_FALSE(shortForm(7, 98, {Num(1), Num(0), Num(2), Missing(), Missing(), SdsValue::Text(longName)}).has_value());
}

TEST_F(SampleDuringSimulation, TrailerSettings) {
  const std::vector<SdsValue> normal = {Num(0), Num(1)};
  const double plain = full(1, kNormal, FullForm(normal, {})).value();
  EXPECT_NEAR(full(1, kNormal, FullForm(normal, {{3, Num(5)}})).value(), plain + 5, 1e-12);  // shift
  for (int t = 0; t < 20; ++t, nextIteration()) {
    const double truncated = full(2, kNormal, FullForm(normal, {{4, Num(0)}, {5, Num(0.5)}})).value();
    EXPECT_GE(truncated, 0);
    EXPECT_LE(truncated, 0.5);
    // Stress to the top tenth of the distribution (trailer positions 11 .. 13 without correlation).
    EXPECT_GT(full(3, kNormal, FullForm(normal, {{11, Num(0.9)}, {12, Num(1)}})).value(), 1.2815);
  }
  EXPECT_EQ(full(4, kNormal, FullForm({Num(7), Num(1)}, {{6, Num(1)}})), 7.0);  // locked: the expected value
  // Stress low above high is refused (the sample is still drawn); "use 0" turns stress off.
  EXPECT_FALSE(full(5, kNormal, FullForm(normal, {{11, Num(0.8)}, {12, Num(0.2)}})).has_value());
  EXPECT_TRUE(full(5, kNormal, FullForm(normal, {{11, Num(0.8)}, {12, Num(0.2)}, {13, Num(0)}})).has_value());
  EXPECT_FALSE(full(5, kNormal, FullForm(normal, {{2, SdsValue::Text("no")}})).has_value());

  // Collect 0 with only collected inputs kept: the sample is not stored.
  state().saveInputSamplesMode = 1;
  EXPECT_TRUE(full(6, kNormal, FullForm(normal, {{2, Num(0)}})).has_value());
  EXPECT_EQ(state().skipInputSample, 1);
  EXPECT_TRUE(full(6, kNormal, FullForm(normal, {})).has_value());
  EXPECT_EQ(state().skipInputSample, 0);
}

TEST_F(SampleDuringSimulation, CorrelationKinds) {
  const std::vector<SdsValue> unit = {Num(0), Num(1)};
  // Indep and Dep with coefficient 1: the same uniform.
  const auto indep = full(0, kUniform, FullForm(unit, {{10, Num(4)}, {11, SdsValue::Text("P")}}));
  const auto dep = full(1, kUniform, FullForm(unit, {{10, Num(5)}, {11, SdsValue::Text("P")}, {12, Num(1)}}));
  ASSERT_TRUE(indep && dep);
  EXPECT_EQ(*indep, *dep);
  EXPECT_FALSE(full(1, kUniform, FullForm(unit, {{10, Num(5)}, {11, SdsValue::Text("P")}, {12, Num(2)}})));
  EXPECT_FALSE(full(1, kUniform, FullForm(unit, {{10, Num(4)}, {11, Num(3)}})));  // identifier not a text
  EXPECT_FALSE(full(1, kUniform, FullForm(unit, {{10, Num(9)}})));                // no such kind

  // A matrix of the list by its three numbers.
  VXK4_InitializeCorrelations(0);
  const double matrix[4] = {1, 0.5, 0.5, 1};
  int32_t m = -1, i = -1;
  ASSERT_EQ(VXK4_AddCorrelationMatrix(0, 2, matrix, "M", "1", 0, &m, &i), 0);
  const std::string numbers = std::to_string(m) + "," + std::to_string(i) + ",0";
  EXPECT_TRUE(full(2, kUniform, FullForm(unit, {{10, Num(1)}, {11, SdsValue::Text(numbers)}})));
  EXPECT_FALSE(full(2, kUniform, FullForm(unit, {{10, Num(1)}, {11, SdsValue::Text("0,0")}})));
  EXPECT_FALSE(full(2, kUniform, FullForm(unit, {{10, Num(1)}, {11, SdsValue::Text("0,5,0")}})));

  // (In)Depc pairs through the list, with the stress trailer after the coefficient.
  EXPECT_TRUE(full(3, kUniform, FullForm(unit, {{10, Num(2)}, {11, SdsValue::Text("Q")}})));
  EXPECT_TRUE(full(4, kUniform, FullForm(unit, {{10, Num(3)}, {11, SdsValue::Text("Q")}, {12, Num(0.7)}})));
  EXPECT_FALSE(
      full(4, kUniform,
           FullForm(unit, {{10, Num(3)}, {11, SdsValue::Text("Q")}, {12, Num(0.7)}, {13, Num(0.8)}, {14, Num(0.2)}})));

  // Nothing armed by a locked call reaches the next sample.
  const double free = full(5, kUniform, FullForm(unit, {})).value();
  nextIteration();
  EXPECT_EQ(full(6, kUniform, FullForm(unit, {{6, Num(1)}, {10, Num(4)}, {11, SdsValue::Text("R")}})), 0.5);
  EXPECT_NE(full(5, kUniform, FullForm(unit, {})), free);
  EXPECT_EQ(state().pendingIndepPair, -1);
}

TEST_F(SampleDuringSimulation, ModeZeroGivesExpectedValuesAndRegistersNoCorrelation) {
  VXK4_SetSampleDuringSimulationMode(0, 0);
  const int32_t pairs = state().correlationPairCount;
  EXPECT_EQ(full(0, kNormal, FullForm({Num(3), Num(1)}, {{10, Num(4)}, {11, SdsValue::Text("P")}})), 3.0);
  EXPECT_EQ(state().correlationPairCount, pairs);
}

}  // namespace
}  // namespace vxk::testing

namespace vxk::testing {
namespace {

XLOPER XNumber(double x) {
  XLOPER value{};
  value.xltype = xltypeNum;
  value.val.num = x;
  return value;
}

TEST_F(SampleDuringSimulation, WorksheetExportsAnswerNumbersOrValueErrors) {
  XLOPER mean = XNumber(10), sd = XNumber(1);
  const XLOPER* sample = SampleDuringSimulation4(5, kNormal, &mean, &sd);
  ASSERT_EQ(sample->xltype & xltypeMask, xltypeNum);
  EXPECT_EQ(SampleDuringSimulation4(5, 50, &mean, &sd)->val.err, xlerrValue);

  // The full form: missing values past the parameters, the lock at trailer position 6.
  std::vector<XLOPER> arguments(kFullFormArguments);
  for (XLOPER& a : arguments) a.xltype = xltypeMissing;
  arguments[0] = mean;
  arguments[1] = sd;
  arguments[2 + 5] = XNumber(1);
  std::vector<XLOPER*> p;
  for (XLOPER& a : arguments) p.push_back(&a);
  const XLOPER* locked = SampleDuringSimulationN(6, kNormal, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9],
                                                 p[10], p[11], p[12], p[13], p[14], p[15], p[16], p[17], p[18], p[19]);
  ASSERT_EQ(locked->xltype & xltypeMask, xltypeNum);
  EXPECT_EQ(locked->val.num, 10);
}

// The worksheet export's answer to a short-form call with these numbers.
std::optional<double> ExportSample(int32_t callIndex, int16_t code, const std::vector<double>& numbers) {
  std::vector<XLOPER> x;
  for (double number : numbers) x.push_back(XNumber(number));
  const XLOPER* answer = nullptr;
  switch (x.size()) {
    case 1: answer = SampleDuringSimulation3(callIndex, code, &x[0]); break;
    case 2: answer = SampleDuringSimulation4(callIndex, code, &x[0], &x[1]); break;
    case 3: answer = SampleDuringSimulation5(callIndex, code, &x[0], &x[1], &x[2]); break;
    case 4: answer = SampleDuringSimulation6(callIndex, code, &x[0], &x[1], &x[2], &x[3]); break;
    default: answer = SampleDuringSimulation7(callIndex, code, &x[0], &x[1], &x[2], &x[3], &x[4]); break;
  }
  if ((answer->xltype & xltypeMask) != xltypeNum) return std::nullopt;
  return answer->val.num;
}

// Calls of all-number parameters take each input's prepared sampler; the rest of the calls, and the
// core called directly, take the general road. Both answer alike for every family and parameter.
class PreparedSampling : public SampleDuringSimulation {
 protected:
  std::optional<double> general(int32_t callIndex, int16_t code, const std::vector<double>& numbers) {
    std::vector<SdsValue> parameters;
    for (double number : numbers) parameters.push_back(Num(number));
    return shortForm(callIndex, code, parameters);
  }
};

TEST_F(PreparedSampling, EveryCallAnswersAsTheGeneralRoad) {
  const struct {
    int16_t code;
    std::vector<double> parameters;
  } calls[] = {
      {8, {4}},
      {10, {2, 3}},
      {18, {10, 3}},
      {19, {1, 0.5}},
      {21, {10, 2}},
      {31, {1, 2, 6}},
      {33, {-1, 1}},
      {34, {1.5, 2}},
      {25, {4}},
      {35, {1, 2, 6}},
      {21, {10, -2}},
      {33, {1, 1}},
      {21, {10}},
      {1000 + 21, {10, 2}},
      {2000 + 33, {0, 1}},
      // Every other family of numbers: Boost's root finders, the discrete searches, whole-number
      // parameters (one that is not whole, or beyond the int16 range, is a #VALUE! of the general road).
      {0, {2, 3}},
      {37, {2, 3, 6, 16}},
      {36, {8, 11, 12, 18}},
      {1, {26, 0.4}},
      {2, {5}},
      {6, {0.2}},
      {7, {3, 6.333}},
      {9, {21, 2}},
      {12, {0.1}},
      {14, {10, 20, 50}},
      {15, {11, 33}},
      {16, {12, 1}},
      {17, {0, 13, 4}},
      {20, {3, 0.3}},
      {22, {3, 12.6}},
      {23, {4, 60}},
      {24, {2, 4, 21}},
      {26, {19.2}},
      {27, {5}},
      {32, {10, 14, 20, 10, 90}},
      {38, {7, 13}},
      {39, {19, 3}},
      {2, {2.5}},
      {1, {40000, 0.5}},
      {14, {10, 60, 50}},
      {32, {10, 14, 20, 90, 10}},
  };
  for (int iteration = 0; iteration < 3; ++iteration) {
    for (std::size_t i = 0; i < std::size(calls); ++i) {
      const auto input = static_cast<int32_t>(i % 8);
      const std::optional<double> prepared = ExportSample(input, calls[i].code, calls[i].parameters);
      EXPECT_EQ(prepared, general(input, calls[i].code, calls[i].parameters))
          << "code " << calls[i].code << ", call " << i << ", iteration " << iteration;
    }
    nextIteration();
  }
}

TEST_F(PreparedSampling, AnInputSeesItsChangedParametersAndFamily) {
  // One input whose arguments change from call to call, as a cell's precedents do: each call samples
  // what it is given, an error among them included.
  const struct {
    int16_t code;
    std::vector<double> parameters;
  } calls[] = {
      {21, {10, 1}},  {21, {20, 1}}, {21, {20, -1}},  {21, {20, 1}},
      {33, {20, 21}}, {21, {10, 1}}, {21, {-0.0, 1}}, {21, {0.0, 1}},
  };
  for (const auto& call : calls) {
    const std::optional<double> expected = general(3, call.code, call.parameters);
    EXPECT_EQ(ExportSample(3, call.code, call.parameters), expected) << call.code << " " << call.parameters[0];
    EXPECT_EQ(expected.has_value(), call.parameters[1] > 0);
  }
}

// The worksheet export's answer to a full-form call.
std::optional<double> ExportFullSample(int32_t callIndex, int16_t code, const std::vector<SdsValue>& arguments) {
  std::vector<XLOPER> x(kFullFormArguments);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const SdsValue& a = arguments[i];
    if (a.type == SdsValue::Type::Number)
      x[i] = XNumber(a.number);
    else if (a.type == SdsValue::Type::Boolean)
      x[i].xltype = xltypeBool, x[i].val.xbool = a.number != 0;
    else
      x[i].xltype = xltypeMissing;
  }
  std::vector<XLOPER*> p;
  for (XLOPER& a : x) p.push_back(&a);
  const XLOPER* answer =
      SampleDuringSimulationN(callIndex, code, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11],
                              p[12], p[13], p[14], p[15], p[16], p[17], p[18], p[19]);
  if ((answer->xltype & xltypeMask) != xltypeNum) return std::nullopt;
  return answer->val.num;
}

// Full forms whose trailer gives a shift or truncation limits and nothing else the sample reads take each
// input's prepared sampler under those limits; they answer as the general road, as do those with anything
// else in their trailer.
TEST_F(PreparedSampling, FullFormsUnderLimitsAnswerAsTheGeneralRoad) {
  const SdsValue yes = SdsValue::Number(1);
  const struct {
    int16_t code;
    std::vector<SdsValue> parameters;
    std::vector<std::pair<int, SdsValue>> trailer;
  } calls[] = {
      {21, {Num(11), Num(2.2)}, {{4, Num(6)}, {5, Num(16)}, {10, Num(0)}}},
      {18, {Num(10), Num(2.5)}, {{4, Num(5)}, {5, Num(20)}, {10, Num(0)}}},
      {8, {Num(26)}, {{4, Num(0)}, {5, Num(78)}}},
      {39, {Num(12), Num(3)}, {{4, Num(1)}, {5, Num(60)}}},
      {21, {Num(11), Num(2.2)}, {{3, Num(4)}}},                                 // a shift alone
      {21, {Num(11), Num(2.2)}, {{4, Num(6)}, {5, Num(17)}}},                   // other limits, the same input
      {1, {Num(26), Num(0.4)}, {{3, Num(1)}, {4, Num(8)}, {5, Num(14)}}},       // discrete, whole numbers
      {21, {Num(11), Num(2.2)}, {{10, Num(0)}}},                                // no limits: a plain call
      {21, {Num(11), Num(2.2)}, {{2, Num(1)}}},                                 // collected
      {21, {Num(11), Num(2.2)}, {{2, Num(1)}, {4, Num(6)}, {5, Num(16)}}},      // collected, under limits
      {21, {Num(11), Num(2.2)}, {{2, Num(0)}}},                                 // not collected: the general road
      {21, {Num(11), Num(2.2)}, {{2, Num(1.5)}}},                               // not a whole number: #VALUE!
      {21, {Num(11), Num(0.2)}, {{4, Num(50)}, {5, Num(60)}}},                  // its mass counted in logarithms
      {21, {Num(11), Num(2.2)}, {{4, Num(6)}, {5, Num(16)}, {6, yes}}},         // locked: the general road
      {21, {Num(11), Num(2.2)}, {{4, Num(6)}, {5, Num(16)}, {11, Num(0.5)}}},   // stressed
      {21, {Num(11), Num(2.2)}, {{4, SdsValue::Of(SdsValue::Type::Boolean)}}},  // a limit not a number
  };
  for (int iteration = 0; iteration < 3; ++iteration) {
    for (std::size_t i = 0; i < std::size(calls); ++i) {
      const auto input = static_cast<int32_t>(i % 6);
      const std::vector<SdsValue> arguments = FullForm(calls[i].parameters, calls[i].trailer);
      EXPECT_EQ(ExportFullSample(input, calls[i].code, arguments), full(input, calls[i].code, arguments))
          << "code " << calls[i].code << ", call " << i << ", iteration " << iteration;
    }
    nextIteration();
  }
}

// An argument of a table family's call: a number, or an array of rows x columns numbers.
struct TableArgument {
  std::vector<double> values;
  uint16_t rows = 0, columns = 0;  // 0: the one number
};
TableArgument Row(std::vector<double> values) {
  const auto n = static_cast<uint16_t>(values.size());
  return {std::move(values), 1, n};
}
TableArgument Column(std::vector<double> values) {
  const auto n = static_cast<uint16_t>(values.size());
  return {std::move(values), n, 1};
}
TableArgument Number(double value) { return {{value}}; }

// The worksheet export's answer to a table family's call, in the short form or in the full form with the collect
// mark set, and the core's (the general road's).
std::optional<double> ExportTableSample(int32_t callIndex, int16_t code, const std::vector<TableArgument>& arguments,
                                        bool collected = false) {
  std::vector<std::vector<XLOPER>> elements;
  std::vector<XLOPER> x;
  for (const TableArgument& a : arguments) {
    if (a.rows == 0) {
      x.push_back(XNumber(a.values[0]));
      continue;
    }
    std::vector<XLOPER>& array = elements.emplace_back();
    for (double v : a.values) array.push_back(XNumber(v));
    XLOPER multi{};
    multi.xltype = xltypeMulti;
    multi.val.array.lparray = array.data();
    multi.val.array.rows = a.rows;
    multi.val.array.columns = a.columns;
    x.push_back(multi);
  }
  const XLOPER* answer = nullptr;
  if (collected) {
    const std::size_t parameters = x.size();
    x.resize(kFullFormArguments);
    for (std::size_t i = parameters; i < x.size(); ++i) x[i].xltype = xltypeMissing;
    x[parameters + 1] = XNumber(1);  // trailer position 2
    std::vector<XLOPER*> p;
    for (XLOPER& a : x) p.push_back(&a);
    answer = SampleDuringSimulationN(callIndex, code, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10],
                                     p[11], p[12], p[13], p[14], p[15], p[16], p[17], p[18], p[19]);
    return (answer->xltype & xltypeMask) == xltypeNum ? std::optional<double>(answer->val.num) : std::nullopt;
  }
  switch (x.size()) {
    case 1: answer = SampleDuringSimulation3(callIndex, code, &x[0]); break;
    case 2: answer = SampleDuringSimulation4(callIndex, code, &x[0], &x[1]); break;
    case 3: answer = SampleDuringSimulation5(callIndex, code, &x[0], &x[1], &x[2]); break;
    default: answer = SampleDuringSimulation6(callIndex, code, &x[0], &x[1], &x[2], &x[3]); break;
  }
  if ((answer->xltype & xltypeMask) != xltypeNum) return std::nullopt;
  return answer->val.num;
}

// Calls of the table families whose arrays are rows or columns of numbers take each input's prepared
// sampler, over a table of its own, in the short form and in the full form of a collected input; they answer
// as the general road for any table, one that changes from call to call or that the family refuses included.
TEST_F(PreparedSampling, TableCallsAnswerAsTheGeneralRoad) {
  const struct {
    int16_t code;
    std::vector<TableArgument> arguments;
  } calls[] = {
      {3, {Number(0), Number(10), Row({2, 5}), Row({0.3, 0.9})}},
      {4, {Column({10, 20, 50}), Column({0.5, 0.3, 0.2})}},
      {5, {Row({1, 4, 9, 16})}},
      {11, {Number(0), Number(100), Row({20, 50, 80}), Row({1, 3, 1})}},
      {13, {Number(0), Number(30), Column({1, 2, 1})}},
      {3, {Number(0), Number(10), Row({2, 5}), Row({0.3, 0.95})}},  // another table for the same input
      {4, {Row({1, 2}), Row({0.5, 0.3, 0.2})}},                     // lengths that differ
      {4, {TableArgument{{1, 2, 3, 4}, 2, 2}, Row({1, 1, 1, 1})}},  // two-dimensional
      {3, {Number(0), Number(10), Row({5, 2}), Row({0.3, 0.9})}},   // refused by the family
      {5, {Row({9, 1, 4})}},                                        // out of order: the general road
      {5, {Row({-0.0, 1})}},
      {5, {Row({0.0, 1})}},
  };
  const auto general = [this](int32_t input, int16_t code, const std::vector<TableArgument>& arguments,
                              bool collected) {
    std::vector<std::vector<SdsValue>> elements;
    std::vector<SdsValue> values;
    for (const TableArgument& a : arguments) {
      if (a.rows == 0) {
        values.push_back(Num(a.values[0]));
        continue;
      }
      std::vector<SdsValue>& array = elements.emplace_back();
      for (double v : a.values) array.push_back(Num(v));
      values.push_back(SdsValue::Array(a.rows, a.columns, array.data()));
    }
    return collected ? full(input, code, FullForm(values, {{2, Num(1)}})) : shortForm(input, code, values);
  };
  for (int iteration = 0; iteration < 3; ++iteration) {
    for (std::size_t i = 0; i < std::size(calls); ++i) {
      const auto input = static_cast<int32_t>(i % 5);
      for (bool collected : {false, true})
        EXPECT_EQ(ExportTableSample(input, calls[i].code, calls[i].arguments, collected),
                  general(input, calls[i].code, calls[i].arguments, collected))
            << "code " << calls[i].code << ", call " << i << ", iteration " << iteration << ", collected " << collected;
    }
    nextIteration();
  }
}

// A stress armed before a sample goes to the family's own call, which is given the family's whole-number
// parameters where its function takes them.
TEST_F(PreparedSampling, APendingStressGoesToTheFamilysOwnCall) {
  using SetStressLimits = int16_t (*)(double low, double high);
  const auto stress = reinterpret_cast<SetStressLimits>(DensityEntry(DensityFunction::SetStressLimits));
  ASSERT_NE(stress, nullptr);
  const struct {
    int16_t code;
    std::vector<double> parameters;
  } calls[] = {{1, {26, 0.4}}, {14, {10, 20, 50}}, {27, {5}}, {7, {3, 6.333}}, {21, {10, 2}}};
  for (const auto& call : calls) {
    ASSERT_TRUE(ExportSample(1, call.code, call.parameters).has_value()) << call.code;  // the input prepared
    stress(0.5, 1);
    const std::optional<double> prepared = ExportSample(1, call.code, call.parameters);
    stress(0.5, 1);
    const std::optional<double> general = this->general(1, call.code, call.parameters);
    ASSERT_TRUE(general.has_value()) << call.code;
    EXPECT_EQ(prepared, general) << call.code;
  }
  // A table family, its numbers and arrays where the input's table keeps them.
  const std::vector<TableArgument> cumul = {Number(0), Number(10), Row({2, 5}), Row({0.3, 0.9})};
  ASSERT_TRUE(ExportTableSample(2, 3, cumul).has_value());
  stress(0.5, 1);
  const std::optional<double> prepared = ExportTableSample(2, 3, cumul);
  stress(0.5, 1);
  std::vector<SdsValue> x = {Num(2), Num(5)}, p = {Num(0.3), Num(0.9)};
  const std::optional<double> general =
      shortForm(2, 3, {Num(0), Num(10), SdsValue::Array(1, 2, x.data()), SdsValue::Array(1, 2, p.data())});
  ASSERT_TRUE(general.has_value());
  EXPECT_EQ(prepared, general);

  // A full form under truncation limits: the family's own call is given the limits and the stress.
  const std::vector<SdsValue> truncated = FullForm({Num(11), Num(2.2)}, {{4, Num(6)}, {5, Num(16)}});
  ASSERT_TRUE(ExportFullSample(3, 21, truncated).has_value());
  stress(0.5, 1);
  const std::optional<double> limited = ExportFullSample(3, 21, truncated);
  stress(0.5, 1);
  const std::optional<double> limitedGeneral = full(3, 21, truncated);
  ASSERT_TRUE(limitedGeneral.has_value());
  EXPECT_EQ(limited, limitedGeneral);
  EXPECT_NE(limited, ExportFullSample(3, 21, truncated));  // the stress was taken once
}

// The bits of stored values: the error marker is a NaN.
std::vector<uint32_t> Bits(const std::vector<float>& values) {
  std::vector<uint32_t> bits;
  for (float value : values) bits.push_back(std::bit_cast<uint32_t>(value));
  return bits;
}

// One input whose family and parameters change from iteration to iteration and from simulation to
// simulation, and one first met in the second simulation's last iteration, in runs one after another: the
// uniform family on (0, 2) gives back twice the input's uniform of the iteration, the normal answers as
// the general road, and every sample is the one stored for its iteration.
TEST_F(PreparedSampling, EachIterationSimulationAndRunSamplesWithItsOwnUniformAndParameters) {
  endRun();
  constexpr int32_t kSimulations = 2, kIterations = 3, kInputs = 8;
  const struct {
    int16_t sampling;
    int32_t seed;
  } runs[] = {{kMonteCarlo, 5}, {3, 6}, {kMonteCarlo, 7}};
  for (const auto& run : runs) {
    ASSERT_EQ(startRun(kSimulations, kIterations, kInputs, run.sampling, run.seed, 0, false), 0);
    for (int32_t s = 0; s < kSimulations; ++s) {
      VXK4_StartSim(0);
      std::vector<float> stored2, stored6;
      for (int32_t t = 0; t < kIterations; ++t) {
        ASSERT_EQ(VXK4_StartIter(0), 0);
        const int32_t overall = s * kIterations + t;
        std::vector<float> uniforms(kInputs);
        ASSERT_EQ(VXK4_GetInputRandomNumbers(0, overall, overall + 1, uniforms.data()), 0);
        const std::string where = "sampling " + std::to_string(run.sampling) + ", iteration " + std::to_string(overall);
        if (overall % 2 == 0) {
          EXPECT_EQ(ExportSample(2, kUniform, {0, 2}), 2.0 * uniforms[2]) << where;
        } else {
          const std::optional<double> sample = ExportSample(2, kNormal, {10.0 + overall, 1});
          ASSERT_TRUE(sample.has_value()) << where;
          EXPECT_EQ(sample, general(2, kNormal, {10.0 + overall, 1})) << where;
        }
        stored2.push_back(static_cast<float>(*ExportSample(2, kUniform, {0, 2})));
        if (overall == kSimulations * kIterations - 1) {
          EXPECT_EQ(ExportSample(6, kUniform, {0, 2}), 2.0 * uniforms[6]) << where;
          stored6.push_back(2.0f * uniforms[6]);
        } else {
          stored6.push_back(kErrorFloat);
        }
        ASSERT_EQ(VXK4_EndIter(0), 0);
      }
      std::vector<float> kept(kIterations);
      ASSERT_EQ(VXK4_GetFloatInputOrOutputData(0, 0, s, 2, 0, kIterations - 1, kept.data(), 0), 0);
      EXPECT_EQ(Bits(kept), Bits(stored2)) << "simulation " << s;
      ASSERT_EQ(VXK4_GetFloatInputOrOutputData(0, 0, s, 6, 0, kIterations - 1, kept.data(), 0), 0);
      EXPECT_EQ(Bits(kept), Bits(stored6)) << "simulation " << s;
      VXK4_EndSim(0);
    }
    endRun();
  }
}

// Which calls give their input the same parameters at every iteration, as a formula writes them.
TEST(ConstantCalls, OnlyNumbersTextsOperatorsAndConstantPropertiesCount) {
  const struct {
    const char* call;
    bool constant;
  } cases[] = {
      {"VexaGamma(2,0.5)", true},
      {"VexaBeta(0.2, 8)", true},
      {"VexaNormal(-1.5E-3,2e+2*3)", true},
      {"VexaNormal((1+2)/3,2^2)", true},
      {"VexaTriang(1,2,4,VexaName(\"Unit, \"\"price\"\" A1\"))", true},
      {"vexagamma(2,3,vexacollect(),VexaTruncate(1,5),VexaShift(-2))", true},
      {"VexaGamma(A1,2)", false},
      {"VexaGamma($B$2,2)", false},
      {"VexaGamma(Sheet2!B2,2)", false},
      {"VexaGamma('My sheet'!B2,2)", false},
      {"VexaGamma(Alpha,2)", false},
      {"VexaGamma(E5,2)", false},
      {"VexaGamma(1E,2)", false},
      {"VexaGamma(RAND()+1,2)", false},
      {"VexaNormal(VexaUniform(1,2),1)", false},
      {"VexaGamma(2,3,VexaTruncate(B1,5))", false},
      {"VexaNormal(0,1,VexaCorrmat(D1:E2,1))", false},
      {"VexaGamma(#N/A,2)", false},
      {"VexaGamma(2,\"3)", false},
      {"VexaGamma", false},
      {"VexaGamma(2,3", false},
      {"VexaGamma(2,3))", false},
      {"VexaGamma(2,3)+A1", false},
      {"(2,3)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(modelinfo::ConstantCall(c.call), c.constant) << c.call;
}

// In a run long enough to repay a table, a costly family's samples come from its table where the model gives
// its input constant parameters: within the table's accuracy of the family's own quantile, and the same in
// every run. An input whose parameters come from elsewhere keeps the family's own quantile at every
// iteration, whichever iteration first prepares it (a worker's first piece starts anywhere in the run), as
// does every input of a short run, whatever the run before it prepared.
class TabledSampling : public PreparedSampling {
 protected:
  static constexpr int16_t kGamma = 10;
  static constexpr int kInputs = 8;

  // The model's information as the add-in keeps it: input k in a cell of its own, of the formula given for
  // it, else a normal of constant parameters.
  void keepModel(const std::map<int, std::string>& formulas) {
    using namespace modelinfo;
    ASSERT_EQ(SetWorkbookCount(state(), 1, 1), 0);
    ASSERT_EQ(SetContainer(state(), 1, Level::Workbook, ItemPath{}, ContainerInfo{1, "Book.xlsx"}), 0);
    ASSERT_EQ(SetContainer(state(), 1, Level::Sheet, ItemPath{}, ContainerInfo{kInputs, "Sheet1"}), 0);
    for (int k = 0; k < kInputs; ++k) {
      const auto given = formulas.find(k);
      const std::string call = given != formulas.end() ? given->second : "VexaNormal(0,1)";
      const ItemPath path{0, 0, k, 0};
      ASSERT_EQ(SetCell(state(), 1, path, CellInfo{"$B$" + std::to_string(k + 1), "=" + call, "", 1, 0}), 0);
      InputInfo input;
      input.orderNumber = k;
      input.formulaStart = 1;
      input.formulaEnd = static_cast<int32_t>(call.size()) + 1;
      ASSERT_EQ(SetInput(state(), 1, path, input), 0);
    }
    state().modelInfoKept = 1;
  }
};

TEST_F(TabledSampling, OnlyConstantParametersOfLongRunsComeFromTables) {
  endRun();
  keepModel({{3, "VexaGamma(2.75,1.25)"}, {4, "VexaGamma(A1+2.75,1.25)"}, {5, "VexaGamma(3.75,1.25)"}});
  const std::vector<double> constant = {2.75, 1.25}, other = {3.75, 1.25};
  // The input of constant parameters first sampled in a short run: the next long run tables it all the same.
  ASSERT_EQ(startRun(1, 200, kInputs, kMonteCarlo, 11), 0);
  VXK4_StartSim(0);
  ASSERT_EQ(VXK4_StartIter(0), 0);
  EXPECT_EQ(ExportSample(5, kGamma, other), general(5, kGamma, other));
  VXK4_EndSim(0);
  endRun();
  std::vector<double> firstRun;
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(startRun(1, 5000, kInputs, kMonteCarlo, 11), 0);
    VXK4_StartSim(0);
    std::vector<double> samples;
    bool fromTable = false, otherFromTable = false;
    for (int t = 0; t < 40; ++t) {
      ASSERT_EQ(VXK4_StartIter(0), 0);
      const std::optional<double> sample = ExportSample(3, kGamma, constant), own = general(3, kGamma, constant);
      ASSERT_TRUE(sample && own);
      EXPECT_NEAR(*sample, *own, 1e-9 * *own) << "iteration " << t;
      fromTable = fromTable || *sample != *own;
      samples.push_back(*sample);
      const std::optional<double> otherSample = ExportSample(5, kGamma, other);
      otherFromTable = otherFromTable || otherSample != general(5, kGamma, other);
      // First sampled at the 8th iteration of the first run, at the first of the second.
      const std::vector<double> varying = {2.75 + t % 3, 1.25};
      if (run == 1 || t >= 7) {
        EXPECT_EQ(ExportSample(4, kGamma, varying), general(4, kGamma, varying)) << "iteration " << t;
      }
      ASSERT_EQ(VXK4_EndIter(0), 0);
    }
    EXPECT_TRUE(fromTable);
    EXPECT_TRUE(otherFromTable);
    if (run == 0) firstRun = samples;
    EXPECT_EQ(samples, firstRun);
    VXK4_EndSim(0);
    endRun();
  }
  // A short run after the long ones: the family's own quantile again.
  ASSERT_EQ(startRun(1, 200, kInputs, kMonteCarlo, 11), 0);
  VXK4_StartSim(0);
  for (int t = 0; t < 10; ++t) {
    ASSERT_EQ(VXK4_StartIter(0), 0);
    EXPECT_EQ(ExportSample(3, kGamma, constant), general(3, kGamma, constant)) << "iteration " << t;
    ASSERT_EQ(VXK4_EndIter(0), 0);
  }
}

// A uniform that a correlation function forced for the next sample comes before the input's own uniform
// of the iteration, once; the sample makes its input the current one.
TEST_F(PreparedSampling, AForcedUniformComesBeforeTheIterationsOwnOnce) {
  std::vector<float> uniforms(8);
  ASSERT_EQ(VXK4_GetInputRandomNumbers(0, 0, 1, uniforms.data()), 0);
  ASSERT_NE(uniforms[4], 0.125f);
  EXPECT_EQ(ExportSample(4, kUniform, {0, 2}), 2.0 * uniforms[4]);  // the record prepared
  SetCurrentInputNumber(-1);
  SetForcedUniform(0.125);
  EXPECT_EQ(ExportSample(4, kUniform, {0, 2}), 0.25);
  EXPECT_EQ(CurrentInputNumber(), 4);
  EXPECT_EQ(ExportSample(4, kUniform, {0, 2}), 2.0 * uniforms[4]);
}

TEST_F(PreparedSampling, OutsideSamplingTheExpectedValueIsAnswered) {
  EXPECT_NE(ExportSample(2, 21, {10, 2}), 10);
  VXK4_SetSampleDuringSimulationMode(0, 0);
  EXPECT_EQ(ExportSample(2, 21, {10, 2}), 10);
  EXPECT_EQ(ExportSample(2, 33, {0, 4}), 2);
}

// A formula's call of an export as the host prepares it when every argument is the formula's constant: the
// words the export is given (call index, code, the XLOPERs' addresses), over XLOPERs that stay in place.
class ConstantCall {
 public:
  // An argument: a number, an array of rows x columns numbers, missing, or an error.
  struct Argument {
    enum class Kind { Number, Array, Missing, Error } kind = Kind::Number;
    std::vector<double> values;
    uint16_t rows = 0, columns = 0;
  };
  static Argument Num(double v) { return {Argument::Kind::Number, {v}}; }
  static Argument RowOf(std::vector<double> v) {
    const auto n = static_cast<uint16_t>(v.size());
    return {Argument::Kind::Array, std::move(v), 1, n};
  }
  static Argument ColumnOf(std::vector<double> v) {
    const auto n = static_cast<uint16_t>(v.size());
    return {Argument::Kind::Array, std::move(v), n, 1};
  }
  static Argument Missing() { return {Argument::Kind::Missing, {}}; }
  static Argument Error() { return {Argument::Kind::Error, {}}; }

  // A short form, or the full form when `full` (the arguments then padded with missing ones).
  ConstantCall(int32_t callIndex, int16_t code, std::vector<Argument> arguments, bool full = false) {
    if (full) arguments.resize(kFullFormArguments, Missing());
    opers_.resize(arguments.size());
    elements_.resize(arguments.size());
    words_ = {static_cast<uint64_t>(static_cast<int64_t>(callIndex)),
              static_cast<uint64_t>(static_cast<int64_t>(code))};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      XLOPER& x = opers_[i];
      const Argument& a = arguments[i];
      switch (a.kind) {
        case Argument::Kind::Number: x = XNumber(a.values[0]); break;
        case Argument::Kind::Missing: x.xltype = xltypeMissing; break;
        case Argument::Kind::Error:
          x.xltype = xltypeErr;
          x.val.err = xlerrDiv0;
          break;
        case Argument::Kind::Array:
          for (double v : a.values) elements_[i].push_back(XNumber(v));
          x.xltype = xltypeMulti;
          x.val.array.lparray = elements_[i].data();
          x.val.array.rows = a.rows;
          x.val.array.columns = a.columns;
          break;
      }
      words_.push_back(reinterpret_cast<uintptr_t>(&x));
    }
  }

  const void* procedure() const {
    switch (opers_.size()) {
      case 1: return reinterpret_cast<const void*>(&SampleDuringSimulation3);
      case 2: return reinterpret_cast<const void*>(&SampleDuringSimulation4);
      case 3: return reinterpret_cast<const void*>(&SampleDuringSimulation5);
      case 4: return reinterpret_cast<const void*>(&SampleDuringSimulation6);
      case 5: return reinterpret_cast<const void*>(&SampleDuringSimulation7);
      default: return reinterpret_cast<const void*>(&SampleDuringSimulationN);
    }
  }

  // The export's answer: the present road.
  std::optional<double> exported() {
    const auto c = static_cast<int32_t>(words_[0]);
    const auto k = static_cast<int16_t>(words_[1]);
    XLOPER* p[kFullFormArguments] = {};
    for (std::size_t i = 0; i < opers_.size(); ++i) p[i] = &opers_[i];
    const XLOPER* answer = nullptr;
    switch (opers_.size()) {
      case 1: answer = SampleDuringSimulation3(c, k, p[0]); break;
      case 2: answer = SampleDuringSimulation4(c, k, p[0], p[1]); break;
      case 3: answer = SampleDuringSimulation5(c, k, p[0], p[1], p[2]); break;
      case 4: answer = SampleDuringSimulation6(c, k, p[0], p[1], p[2], p[3]); break;
      case 5: answer = SampleDuringSimulation7(c, k, p[0], p[1], p[2], p[3], p[4]); break;
      default:
        answer = SampleDuringSimulationN(c, k, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11],
                                         p[12], p[13], p[14], p[15], p[16], p[17], p[18], p[19]);
    }
    if ((answer->xltype & xltypeMask) != xltypeNum) {
      EXPECT_EQ(answer->val.err, xlerrValue);
      return std::nullopt;
    }
    return answer->val.num;
  }

  // Offers the call to the direct road, as the host does when it prepares it; false when refused.
  bool prepareDirect() {
    return VexaPrepareDirectCall(procedure(), words_.data(), static_cast<int>(words_.size()), &direct_) != 0;
  }
  ~ConstantCall() {
    if (direct_.release) direct_.release(direct_.record);
  }
  ConstantCall(const ConstantCall&) = delete;
  ConstantCall& operator=(const ConstantCall&) = delete;

  // The direct road's answer, the export's where it declines, as the host takes it; `declined` says which.
  std::optional<double> direct(bool& declined) {
    double number = 0;
    const int outcome = direct_.take(direct_.record, &number);
    declined = outcome == VEXA_DIRECT_DECLINED;
    if (declined) return exported();
    if (outcome != 0) {
      EXPECT_EQ(outcome, xlerrValue);
      return std::nullopt;
    }
    return number;
  }
  const VexaDirectCall& directCall() const { return direct_; }

 private:
  std::vector<XLOPER> opers_;
  std::vector<std::vector<XLOPER>> elements_;
  std::vector<uint64_t> words_;
  VexaDirectCall direct_{};
};

// A sample's bits (-0 is not 0), or none for #VALUE!.
std::optional<uint64_t> SampleBits(const std::optional<double>& sample) {
  return sample ? std::optional<uint64_t>(std::bit_cast<uint64_t>(*sample)) : std::nullopt;
}

// The direct road of calls whose arguments are all constants against the export (the present road) for
// every family it prepares, plain, table and full forms under limits: the same sample bit for bit, from the
// same uniform, in either order, with the input's record made by either road for another family or table
// in between, under a pending stress or setting, and outside sampling (where it declines). Calls it must
// not take (an error argument, arrays of two lengths or two dimensions, a locked or stressed full form, a
// limit that is not a number) are refused when prepared.
TEST_F(PreparedSampling, DirectCallsAnswerAsTheExport) {
  using C = ConstantCall;
  const C::Argument M = C::Missing();
  enum Road { Taken, Declines, Refused };
  const struct {
    int16_t code;
    std::vector<C::Argument> arguments;
    bool full;
    Road road;
  } calls[] = {
      {8, {C::Num(4)}, false, Taken},
      {10, {C::Num(2), C::Num(3)}, false, Taken},
      {21, {C::Num(10), C::Num(2)}, false, Taken},
      {31, {C::Num(1), C::Num(2), C::Num(6)}, false, Taken},
      {33, {C::Num(-1), C::Num(1)}, false, Taken},
      {34, {C::Num(1.5), C::Num(2)}, false, Taken},
      {0, {C::Num(2), C::Num(3)}, false, Taken},
      {37, {C::Num(2), C::Num(3), C::Num(6), C::Num(16)}, false, Taken},
      {36, {C::Num(8), C::Num(11), C::Num(12), C::Num(18)}, false, Taken},
      {1, {C::Num(26), C::Num(0.4)}, false, Taken},
      {2, {C::Num(5)}, false, Taken},
      {6, {C::Num(0.2)}, false, Taken},
      {7, {C::Num(3), C::Num(6.333)}, false, Taken},
      {9, {C::Num(21), C::Num(2)}, false, Taken},
      {12, {C::Num(0.1)}, false, Taken},
      {14, {C::Num(10), C::Num(20), C::Num(50)}, false, Taken},
      {15, {C::Num(11), C::Num(33)}, false, Taken},
      {16, {C::Num(12), C::Num(1)}, false, Taken},
      {17, {C::Num(0), C::Num(13), C::Num(4)}, false, Taken},
      {18, {C::Num(10), C::Num(3)}, false, Taken},
      {19, {C::Num(1), C::Num(0.5)}, false, Taken},
      {20, {C::Num(3), C::Num(0.3)}, false, Taken},
      {22, {C::Num(3), C::Num(12.6)}, false, Taken},
      {23, {C::Num(4), C::Num(60)}, false, Taken},
      {24, {C::Num(2), C::Num(4), C::Num(21)}, false, Taken},
      {25, {C::Num(4)}, false, Taken},
      {26, {C::Num(19.2)}, false, Taken},
      {27, {C::Num(5)}, false, Taken},
      {32, {C::Num(10), C::Num(14), C::Num(20), C::Num(10), C::Num(90)}, false, Taken},
      {35, {C::Num(1), C::Num(2), C::Num(6)}, false, Taken},
      {38, {C::Num(7), C::Num(13)}, false, Taken},
      {39, {C::Num(19), C::Num(3)}, false, Taken},
      {21, {C::Num(10), C::Num(-2)}, false, Declines},  // the family refuses: the general road's #VALUE!
      {21, {C::Num(-0.0), C::Num(1)}, false, Taken},    // -0 is not 0
      {21, {C::Num(0.0), C::Num(1)}, false, Taken},
      {2, {C::Num(2.5)}, false, Declines},                   // not a whole number: the general road's #VALUE!
      {1, {C::Num(40000), C::Num(0.5)}, false, Declines},    // beyond the int16 range
      {1000 + 21, {C::Num(10), C::Num(2)}, false, Refused},  // a Multi code
      {21, {C::Error(), C::Num(2)}, false, Refused},         // an error argument
      {21, {C::Num(10)}, false, Declines},                   // too few parameters: likewise
      // The table families.
      {3, {C::Num(0), C::Num(10), C::RowOf({2, 5}), C::RowOf({0.3, 0.9})}, false, Taken},
      {4, {C::ColumnOf({10, 20, 50}), C::ColumnOf({0.5, 0.3, 0.2})}, false, Taken},
      {5, {C::RowOf({1, 4, 9, 16})}, false, Taken},
      {11, {C::Num(0), C::Num(100), C::RowOf({20, 50, 80}), C::RowOf({1, 3, 1})}, false, Taken},
      {13, {C::Num(0), C::Num(30), C::ColumnOf({1, 2, 1})}, false, Taken},
      {3, {C::Num(0), C::Num(10), C::RowOf({2, 5}), C::RowOf({0.3, 0.95})}, false, Taken},    // another table
      {3, {C::Num(0), C::Num(10), C::RowOf({5, 2}), C::RowOf({0.3, 0.9})}, false, Declines},  // refused by the family
      {5, {C::RowOf({9, 1, 4})}, false, Declines},                                            // out of order
      {4, {C::RowOf({1, 2}), C::RowOf({0.5, 0.3, 0.2})}, false, Refused},                     // lengths that differ
      {4, {C::Argument{C::Argument::Kind::Array, {1, 2, 3, 4}, 2, 2}, C::RowOf({1, 1, 1, 1})}, false, Refused},
      {5, {C::RowOf({1, 2})}, false, Taken},
      // Full forms (parameters, then trailer positions 1 ..): limits, a shift, none, a collect mark; locked,
      // stressed, not collected and a limit that is an error are refused.
      {21, {C::Num(11), C::Num(2.2), M, M, M, C::Num(6), C::Num(16)}, true, Taken},
      {18, {C::Num(10), C::Num(2.5), M, M, M, C::Num(5), C::Num(20)}, true, Taken},
      {1, {C::Num(26), C::Num(0.4), M, M, C::Num(1), C::Num(8), C::Num(14)}, true, Taken},
      {21, {C::Num(11), C::Num(2.2), M, M, C::Num(4)}, true, Taken},
      {21, {C::Num(11), C::Num(2.2)}, true, Taken},
      {21, {C::Num(11), C::Num(2.2), M, C::Num(1)}, true, Taken},  // collected: every sample is kept either way
      {21, {C::Num(11), C::Num(2.2), M, C::Num(1), M, C::Num(6), C::Num(16)}, true, Taken},
      {21, {C::Num(11), C::Num(2.2), M, C::Num(0)}, true, Refused},    // not collected: kept or not by the setting
      {21, {C::Num(11), C::Num(2.2), M, C::Num(1.5)}, true, Refused},  // the general road's #VALUE!
      // Table families in the full form: plain and collected are taken; under limits the general road's.
      {4, {C::ColumnOf({10, 20, 50}), C::ColumnOf({0.5, 0.3, 0.2}), M, C::Num(1)}, true, Taken},
      {3, {C::Num(0), C::Num(10), C::RowOf({2, 5}), C::RowOf({0.3, 0.9})}, true, Taken},
      {4, {C::ColumnOf({10, 20, 50}), C::ColumnOf({0.5, 0.3, 0.2}), M, M, M, C::Num(15), C::Num(40)}, true, Refused},
      {21, {C::Num(11), C::Num(0.2), M, M, M, C::Num(50), C::Num(60)}, true, Taken},  // its mass counted in logarithms
      {34, {C::Num(2), C::Num(1), M, M, M, C::Num(1e200), C::Num(1e201)}, true, Declines},  // no logarithm of its mass
      {21, {C::Num(11), C::Num(2.2), M, M, M, C::Num(6), C::Num(16), C::Num(1)}, true, Refused},
      {21, {C::Num(11), C::Num(2.2), M, M, M, C::Num(6), C::Num(16), M, M, M, M, M, C::Num(0.5)}, true, Refused},
      {21, {C::Num(11), C::Num(2.2), M, M, M, C::Error()}, true, Refused},
  };
  using SetStressLimits = int16_t (*)(double low, double high);
  using SetLimits = int16_t (*)(double shift, double low, double high);
  const auto stress = reinterpret_cast<SetStressLimits>(DensityEntry(DensityFunction::SetStressLimits));
  const auto limits = reinterpret_cast<SetLimits>(DensityEntry(DensityFunction::SetShiftAndTruncationLimits));
  ASSERT_NE(stress, nullptr);
  ASSERT_NE(limits, nullptr);
  // What is pending before each of the two roads' calls.
  enum class Pending { Nothing, Stress, Setting };
  for (Pending pending : {Pending::Nothing, Pending::Stress, Pending::Setting}) {
    const auto arm = [&] {
      if (pending == Pending::Stress) stress(0.25, 0.75);
      if (pending == Pending::Setting) limits(1, -1e300, 1e300);
    };
    for (int iteration = 0; iteration < 3; ++iteration) {
      for (std::size_t i = 0; i < std::size(calls); ++i) {
        const auto input = static_cast<int32_t>(i % 5);
        ConstantCall call(input, calls[i].code, calls[i].arguments, calls[i].full);
        const std::string where = "code " + std::to_string(calls[i].code) + ", call " + std::to_string(i) +
                                  ", iteration " + std::to_string(iteration) + ", pending " +
                                  std::to_string(static_cast<int>(pending));
        ASSERT_EQ(call.prepareDirect(), calls[i].road != Refused) << where;
        arm();
        if (calls[i].road == Refused) {
          call.exported();
          continue;
        }
        std::optional<double> exported, direct;
        bool declined = false;
        // Either road first: the other finds the input's record as the first left it.
        if (iteration % 2 == 0) {
          exported = call.exported();
          arm();
          direct = call.direct(declined);
        } else {
          direct = call.direct(declined);
          arm();
          exported = call.exported();
        }
        EXPECT_EQ(declined, calls[i].road == Declines) << where;
        EXPECT_EQ(SampleBits(direct), SampleBits(exported)) << where;
      }
      nextIteration();
    }
  }
  // Outside sampling every call is declined, and the export answers its expected value.
  VXK4_SetSampleDuringSimulationMode(0, 0);
  ConstantCall normal(2, kNormal, {C::Num(10), C::Num(2)});
  ASSERT_TRUE(normal.prepareDirect());
  bool declined = false;
  EXPECT_EQ(normal.direct(declined), 10);
  EXPECT_TRUE(declined);
}

// A direct call whose input another call prepared since (another family, then a table) samples its own call
// again, as the export does, and with the iteration's one uniform as before.
TEST_F(PreparedSampling, ADirectCallSamplesItsOwnCallAfterAnotherPreparedItsInput) {
  using C = ConstantCall;
  C normal(2, kNormal, {C::Num(10), C::Num(2)});
  C other(2, 10, {C::Num(2), C::Num(3)});
  C table(2, 5, {C::RowOf({1, 4, 9, 16})});
  ASSERT_TRUE(normal.prepareDirect());
  ASSERT_TRUE(other.prepareDirect());
  ASSERT_TRUE(table.prepareDirect());
  for (int iteration = 0; iteration < 3; ++iteration) {
    bool declined = false;
    const std::optional<double> first = normal.direct(declined);
    ASSERT_FALSE(declined);
    for (C* between : {&other, &table, &normal, &other}) {
      const std::optional<double> theirs = between->direct(declined);
      ASSERT_FALSE(declined);
      ASSERT_EQ(SampleBits(theirs), SampleBits(between->exported()));
      const std::optional<double> again = normal.direct(declined);
      ASSERT_FALSE(declined);
      EXPECT_EQ(SampleBits(again), SampleBits(first)) << "iteration " << iteration;
      EXPECT_EQ(SampleBits(again), SampleBits(normal.exported())) << "iteration " << iteration;
    }
    nextIteration();
  }
}

// A direct call sampled again, its record noted: what is pending before the sample (a forced uniform, a
// correlation pair, a stress, samples kept or not, sampling off) is met as by the export, and the sample leaves
// the instance as the export does. Each case is taken twice in one iteration: by the direct call, then,
// armed again, by the export.
TEST_F(PreparedSampling, ADirectCallSampledAgainMeetsWhatIsPendingAsTheExport) {
  using C = ConstantCall;
  using SetStressLimits = int16_t (*)(double low, double high);
  const auto stress = reinterpret_cast<SetStressLimits>(DensityEntry(DensityFunction::SetStressLimits));
  ASSERT_NE(stress, nullptr);
  // A pair whose independent uniform is known: the Indep correlation of a unit uniform samples it.
  const std::optional<double> paired =
      full(0, kUniform, FullForm({Num(0), Num(1)}, {{10, Num(4)}, {11, SdsValue::Text("P")}}));
  ASSERT_TRUE(paired.has_value());
  const int32_t pair = state().correlationPairCount - 1;
  ASSERT_GE(pair, 0);
  std::vector<float> uniforms(8);
  ASSERT_EQ(VXK4_GetInputRandomNumbers(0, 0, 1, uniforms.data()), 0);
  const double own = 2.0 * uniforms[4];
  const struct {
    const char* name;
    std::function<void()> arm;
    std::optional<double> expected;  // none: only as the export
  } cases[] = {
      {"nothing", [] {}, own},
      {"a forced uniform", [] { SetForcedUniform(0.125); }, 0.25},
      {"a pending pair", [&] { state().pendingIndepPair = pair; }, 2.0 * static_cast<float>(*paired)},
      {"a stress", [&] { stress(0.5, 1); }, std::nullopt},
      {"no samples kept", [&] { state().saveInputSamplesMode = 0; }, own},
      {"every sample kept", [&] { state().saveInputSamplesMode = 2; }, own},
  };
  // A plain call, whose values are known, and a table family's, on the same input in turn.
  C call(4, kUniform, {C::Num(0), C::Num(2)});
  C table(4, 5, {C::RowOf({1, 4, 9, 16})});
  ASSERT_TRUE(call.prepareDirect());
  ASSERT_TRUE(table.prepareDirect());
  for (C* sampled : {&call, &table}) {
    const bool plain = sampled == &call;
    bool declined = false;
    ASSERT_TRUE(sampled->direct(declined).has_value());  // the record noted
    for (const auto& c : cases) {
      const std::string where = std::string(c.name) + (plain ? ", plain" : ", table");
      SetCurrentInputNumber(-1);
      state().multiFunctionFlag = 1;
      state().skipInputSample = 1;
      c.arm();
      const std::optional<double> direct = sampled->direct(declined);
      EXPECT_FALSE(declined) << where;
      EXPECT_EQ(CurrentInputNumber(), 4) << where;
      EXPECT_EQ(state().multiFunctionFlag, 0) << where;
      EXPECT_EQ(state().skipInputSample, 0) << where;
      EXPECT_EQ(state().pendingIndepPair, -1) << where;
      EXPECT_FALSE(inputSampling.forced) << where;
      c.arm();
      EXPECT_EQ(SampleBits(direct), SampleBits(sampled->exported())) << where;
      if (plain && c.expected) {
        EXPECT_EQ(direct, c.expected) << where;
      }
    }
  }
  VXK4_SetSampleDuringSimulationMode(0, 0);
  bool declined = false;
  EXPECT_EQ(call.direct(declined), 1.0);  // the export's expected value
  EXPECT_TRUE(declined);
}

// Direct calls taken together (takeRun) answer bit for bit as each taken alone, leave the instance as the
// last one alone does, and stop before a call whose own road would not answer at once: a record prepared
// again since by another call of its input, a pending pair or forced uniform, sampling off. A full form
// under limits offers no run.
TEST_F(PreparedSampling, DirectCallsTakenTogetherAnswerAsEachAlone) {
  using C = ConstantCall;
  C normal(1, kNormal, {C::Num(10), C::Num(2)});
  C uniform(2, kUniform, {C::Num(0), C::Num(2)});
  C triangular(3, 31, {C::Num(1), C::Num(2), C::Num(6)});
  C table(4, 5, {C::RowOf({1, 4, 9, 16})});
  C other(2, 10, {C::Num(2), C::Num(3)});  // another call of the uniform's input
  C limited(5, kNormal, {C::Num(11), C::Num(2.2), C::Missing(), C::Missing(), C::Missing(), C::Num(6), C::Num(16)},
            true);
  C* const run[] = {&normal, &uniform, &triangular, &table};
  for (C* call : {&normal, &uniform, &triangular, &table, &other, &limited}) ASSERT_TRUE(call->prepareDirect());
  EXPECT_EQ(limited.directCall().takeRun, nullptr);
  const auto takeRun = normal.directCall().takeRun;
  ASSERT_NE(takeRun, nullptr);
  for (C* call : run) EXPECT_EQ(call->directCall().takeRun, takeRun);
  void* records[std::size(run)];
  for (std::size_t i = 0; i < std::size(run); ++i) records[i] = run[i]->directCall().record;
  // Each alone, as the host's own road takes them: the answers, and their records noted.
  const auto alone = [&] {
    std::vector<std::optional<uint64_t>> bits;
    for (C* call : run) {
      bool declined = false;
      bits.push_back(SampleBits(call->direct(declined)));
      EXPECT_FALSE(declined);
    }
    return bits;
  };
  // The first calls prepare their inputs, each one after the others' notes: those notes are stale.
  alone();
  nextIteration();
  for (int iteration = 0; iteration < 3; ++iteration, nextIteration()) {
    const std::vector<std::optional<uint64_t>> expected = alone();
    double numbers[std::size(run)] = {};
    SetCurrentInputNumber(-1);
    state().multiFunctionFlag = 1;
    state().skipInputSample = 1;
    ASSERT_EQ(takeRun(records, int(std::size(run)), numbers), int(std::size(run))) << "iteration " << iteration;
    for (std::size_t i = 0; i < std::size(run); ++i)
      EXPECT_EQ(SampleBits(numbers[i]), expected[i]) << "call " << i << ", iteration " << iteration;
    EXPECT_EQ(CurrentInputNumber(), 4);
    EXPECT_EQ(state().multiFunctionFlag, 0);
    EXPECT_EQ(state().skipInputSample, 0);
  }
  // Another call of the uniform's input prepares it for its own family: once the normal call has noted its
  // record again (every preparing leaves the notes stale), the run stops at the uniform's, whose own road
  // answers as before.
  const std::vector<std::optional<uint64_t>> expected = alone();
  bool declined = false;
  ASSERT_TRUE(other.direct(declined).has_value());
  ASSERT_EQ(SampleBits(normal.direct(declined)), expected[0]);
  double numbers[std::size(run)] = {};
  EXPECT_EQ(takeRun(records, int(std::size(run)), numbers), 1);
  EXPECT_EQ(SampleBits(numbers[0]), expected[0]);
  EXPECT_EQ(alone(), expected);
  EXPECT_EQ(alone(), expected);  // every record noted again
  // What is pending before a sample, or sampling off, stops the run before its first call.
  const struct {
    const char* name;
    std::function<void()> arm, disarm;
  } cases[] = {
      {"a forced uniform", [] { SetForcedUniform(0.125); }, [] { inputSampling.forced = false; }},
      {"a pending pair", [&] { state().pendingDepPair = 0; }, [&] { state().pendingDepPair = -1; }},
      {"sampling off", [] { VXK4_SetSampleDuringSimulationMode(0, 0); },
       [] { VXK4_SetSampleDuringSimulationMode(0, 1); }},
  };
  for (const auto& c : cases) {
    c.arm();
    EXPECT_EQ(takeRun(records, int(std::size(run)), numbers), 0) << c.name;
    c.disarm();
  }
  EXPECT_EQ(takeRun(records, int(std::size(run)), numbers), int(std::size(run)));
  // Every sample kept, each one's own.
  nextIteration();
  state().saveInputSamplesMode = 2;
  ASSERT_EQ(takeRun(records, int(std::size(run)), numbers), int(std::size(run)));
  const int32_t iteration = state().currentIteration;
  for (std::size_t i = 0; i < std::size(run); ++i) {
    float kept = 0;
    ASSERT_EQ(VXK4_GetFloatInputOrOutputData(0, 0, 0, int32_t(i + 1), iteration, iteration, &kept, 0), 0);  // inputs
    EXPECT_EQ(kept, static_cast<float>(numbers[i])) << "input " << i + 1;
  }
}

}  // namespace
}  // namespace vxk::testing
