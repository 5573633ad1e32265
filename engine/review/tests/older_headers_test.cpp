// Review files of every header version read: fixtures written by hand from the layout (fixtures/
// make_fixtures.py), not by the engine.
#include "review_fixture.h"
#include "vxk/value_markers.h"

namespace vxk::testing {
namespace {

// The name serves twice: as the stem of the two fixture files and as the suffix of the test's
// name.
struct VersionCase {
  const char* name;
  int16_t correlationError;  // versions 103 and older do not hold it
};

class OlderHeadersTest : public ReviewTest, public ::testing::WithParamInterface<VersionCase> {};

// The fixtures of all the versions hold the same run, so one list of expectations serves them;
// only correlationError differs by version, and it comes from the case.
TEST_P(OlderHeadersTest, EveryFieldComesFromItsPlace) {
  const VersionCase& version = GetParam();
  // The samples go into the same folder as the review, because a .rev review is loaded together
  // with the .SMP file of the same stem.
  for (const char* extension : {".rev", ".SMP"})
    std::filesystem::copy_file(std::filesystem::path(REVIEW_FIXTURES) / (std::string(version.name) + extension),
                               folder_ / (std::string(version.name) + extension));
  ASSERT_EQ(load(folder_ / (std::string(version.name) + ".rev")), 0);
  const EngineInstanceState& state = instance();
  EXPECT_EQ(ByValue(state.simulationCount), 2);
  EXPECT_EQ(ByValue(state.currentSimulation), 1);
  EXPECT_EQ(ByValue(state.iterationCount), 4);
  EXPECT_EQ(ByValue(state.currentIteration), 3);
  EXPECT_EQ(ByValue(state.strataCount), 4);
  EXPECT_EQ(ByValue(state.inputCount), 1);
  EXPECT_EQ(ByValue(state.savedInputCount), 1);
  EXPECT_EQ(ByValue(state.outputCount), 2);
  EXPECT_EQ(ByValue(state.nextOutputIndex), 2);
  EXPECT_EQ(ByValue(state.atFunctionCount), 1);
  EXPECT_EQ(ByValue(state.samplingMode), 3);
  EXPECT_EQ(ByValue(state.latinHypercubePosition), 5);
  EXPECT_EQ(ByValue(state.pdfValue1), 1.25);
  EXPECT_EQ(ByValue(state.pdfValue2), -3.5);
  EXPECT_EQ(ByValue(state.pdfPointCount), 50);
  EXPECT_EQ(ByValue(state.pdfCurveKind), 2);
  EXPECT_EQ(ByValue(state.randomState.seed), 1234);
  EXPECT_EQ(ByValue(state.randomState.nextIndex), 7);
  EXPECT_EQ(ByValue(state.randomState.secondIndex), 38);
  // 54001 does not fit a signed 16-bit integer, so this fails if the table's entries are read at
  // that width.
  EXPECT_EQ(ByValue(state.randomState.table[54]), 54001);
  EXPECT_EQ(ByValue(state.savedRandomState.initPending), 1);
  EXPECT_EQ(ByValue(state.savedRandomState.seed), -2);  // widened with its sign
  EXPECT_EQ(ByValue(state.savedRandomState.table[54]), 108);
  EXPECT_EQ(ByValue(state.correlationError), version.correlationError);
  EXPECT_EQ(ByValue(state.cellRefTargetCount), 0);

  // With currentSimulation 1 and currentIteration 3, keptValues gives all four iterations of
  // simulation 0 but only three of simulation 1.
  EXPECT_EQ(keptValues(1, 0, 0), (std::vector<float>{1.5f, 2.5f, 3.5f, 4.5f}));
  EXPECT_EQ(keptValues(1, 1, 0), (std::vector<float>{5.5f, 6.5f, 7.5f}));
  EXPECT_EQ(keptValues(1, 1, 1), (std::vector<float>{50, 60, 70}));
  // Kind 0 is the inputs' samples, which come from the .SMP file.
  EXPECT_EQ(keptValues(0, 1, 0), (std::vector<float>{0.625f, 0.75f, 0.875f}));
  // Index 3 is the fourth iteration of simulation 1, which the stopped run did not reach, so it
  // reads as an error.
  EXPECT_TRUE(isErrorValue(series(1, 1, 0)[3]));
}

INSTANTIATE_TEST_SUITE_P(Versions, OlderHeadersTest,
                         ::testing::Values(VersionCase{"v105", 3}, VersionCase{"v104", 3}, VersionCase{"v103", 0},
                                           VersionCase{"older", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vxk::testing
