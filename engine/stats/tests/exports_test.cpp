// The export list against the engine library: every listed name is offered by VXKLIB32 and internals are
// not; calls work through it as callers make them.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "stored_run.h"
#include "vxk/sample_statistics.h"
#include "vxk/series_statistics.h"
#include "vxk/value_markers.h"

namespace vxk::testing {
namespace {

TEST_F(StoredRunTest, EveryListedNameIsExportedAndInternalsAreNot) {
  std::ifstream list(STATS_EXPORTS_LIST);
  int names = 0;
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    ++names;
    EXPECT_NE(engine().library.entry(line.c_str()), nullptr) << line;
  }
  EXPECT_GE(names, 48);
  EXPECT_EQ(engine().library.entry("_ZN3vxk5stats14sortDoubleArrayESt4spanIdLm18446744073709551615EE"), nullptr);
}

TEST_F(StoredRunTest, ArrayStatisticsNeedNoRun) {
  EXPECT_EQ(ENGINE_EXPORT(VXK4_FloatIsError)(kErrorFloat), 1);
  const double values[] = {2, 4, kErrorDouble, 6};
  SampleStatistics s;
  ENGINE_EXPORT(VXK4_CalcDoubleArrayStats)(1, 4, values, nullptr, &s);
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s.errorCount, 1);
  EXPECT_EQ(s.mean, 4);
  EXPECT_EQ(s.variance, 4);
}

// The spline exports as a caller meets them: the fit lives in the older exports' result record, so a result of
// those exports written since the fit replaces it.
TEST_F(EngineTest, TheFittedSplineIsReplacedByAnOlderExportsResult) {
  const auto fit = ENGINE_EXPORT(VXK4_FitSpline);
  const auto eval = ENGINE_EXPORT(VXK_EvalSpline);
  const float x[] = {0, 1, 2};
  const float y[] = {0, 1, 0};
  std::vector<float> many(201);
  EXPECT_EQ(ENGINE_EXPORT(VXK_FitSpline)(many.data(), many.data(), 201), -1);
  EXPECT_EQ(fit(x, y, -2), -1);
  ASSERT_EQ(fit(x, y, 3), 0);
  float value = 0;
  ASSERT_EQ(ENGINE_EXPORT(VXK4_EvalSpline)(0.5f, &value), 0);
  EXPECT_FLOAT_EQ(value, 0.6875f);
  ENGINE_EXPORT(VXK_CalcStats)(0, 0, 0);  // refused without an instance: its status in the record
  const int16_t status = eval(0.5f, &value);
  EXPECT_TRUE(status != 0 || value != 0.6875f) << "the spline survived the result written over it";
  ASSERT_EQ(fit(x, y, 3), 0);
  ASSERT_EQ(eval(1, &value), 0);
  EXPECT_FLOAT_EQ(value, 1);
}

TEST_F(StoredRunTest, EvaluationSettingsAreKeptInTheInstance) {
  EXPECT_EQ(ENGINE_EXPORT(VXK4_SetPdfParms)(handle_, 1.5, 2.5, 30, 2), 0);
  EXPECT_EQ(state().pdfValue1, 1.5);
  EXPECT_EQ(state().pdfValue2, 2.5);
  EXPECT_EQ(state().pdfPointCount, 30);
  EXPECT_EQ(state().pdfCurveKind, 2);
  EXPECT_EQ(ENGINE_EXPORT(VXK_SetPdfParms)(handle_, 0, 1, 5, 1), 0);
  EXPECT_EQ(state().pdfPointCount, 5);
  EXPECT_EQ(ENGINE_EXPORT(VXK4_SetSamplePdfFlag)(handle_, 3), 3);
  EXPECT_EQ(ENGINE_EXPORT(VXK4_SetSamplePdfFlag)(handle_, -1), 3);  // reads only
  EXPECT_EQ(ENGINE_EXPORT(VXK_SetSamplePdfFlag)(0), 0);
}

TEST_F(EngineTest, WithoutAnAttachedInstanceTheExportsRefuse) {
  auto statistics =
      engine().library.bind<decltype(::VXK4_CalcInputOrOutputStatistics)>("VXK4_CalcInputOrOutputStatistics");
  auto calcStats = engine().library.bind<decltype(::VXK_CalcStats)>("VXK_CalcStats");
  auto setFilter = engine().library.bind<decltype(::VXK4_SetFilter)>("VXK4_SetFilter");
  SampleStatistics s;
  EXPECT_EQ(statistics(0, 1, 0, 0, &s), 1);
  double status;
  std::memcpy(&status, reinterpret_cast<const unsigned char*>(calcStats(0, 0, 0)) + 4, sizeof status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(setFilter(0, 0, 0, 0, 0, 1, 1), 1);
  auto testConvergence = engine().library.bind<decltype(::VXK4_TestConvergence)>("VXK4_TestConvergence");
  float out[7] = {};
  testConvergence(0, out);  // returns at once
}

}  // namespace
}  // namespace vxk::testing
