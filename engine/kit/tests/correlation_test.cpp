// Correlation definitions by name: their statuses, and the rank correlation they give the samples.
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "kit_fixture.h"
#include "vxk/value_markers.h"

namespace vxk::testing {
namespace {

constexpr int kIterations = 2000;

// The run is started before each test because the name tables get their slots only then, and the
// limit of 10 functions must be set before that, as the start of the run sizes the tables by it.
class KitCorrelationTest : public KitTest {
 protected:
  void SetUp() override {
    KIT(VDK_MaxLabelledFunctions)(10);
    settings(3, 11, 1, kIterations);
    ASSERT_EQ(KIT(VDK_StartRun)(0), 0);
  }
  void TearDown() override { KIT(VDK_EndRun)(); }
  std::string functionText(int16_t number) {
    char text[VDK_FUNCTION_TEXT_BUFFER];
    EXPECT_EQ(KIT(VDK_GetFunctionDef)(number, nullptr, nullptr, nullptr, text), 0);
    return text;
  }
};

// Gives each value its rank from 0, so {30, 10, 20} becomes {2, 0, 1}. Equal values get different
// ranks in no fixed order, which is harmless for continuous draws.
std::vector<double> Ranks(const std::vector<double>& values) {
  std::vector<std::size_t> order(values.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
  std::vector<double> ranks(values.size());
  for (std::size_t r = 0; r < order.size(); ++r) ranks[order[r]] = static_cast<double>(r);
  return ranks;
}

// Spearman's formula for ranks without ties. For three values in opposite order the squared
// differences sum to 4 + 0 + 4 = 8, giving 1 - 48 / 24 = -1. Both series must have the same
// length, of at least 2, or the divisor is 0.
double RankCorrelation(const std::vector<double>& x, const std::vector<double>& y) {
  const std::vector<double> rx = Ranks(x), ry = Ranks(y);
  const double n = static_cast<double>(x.size());
  double d2 = 0;
  for (std::size_t i = 0; i < x.size(); ++i) d2 += (rx[i] - ry[i]) * (rx[i] - ry[i]);
  return 1 - 6 * d2 / (n * (n * n - 1));
}

TEST_F(KitCorrelationTest, MatricesAreCompletedOrRefused) {
  const std::string tooLong(257, 'x');  // the engine's correlation groups keep 256 characters
  struct Case {
    const char* name;
    std::vector<double> matrix;
    int16_t code;
    std::vector<double> after;
  };
  // A zero is filled from its mirror element and a zero diagonal becomes 1, but two different
  // nonzero mirrors or a diagonal of 2 are refused with 37 and the caller's matrix is left as it
  // was. The order matters: "m" is refused only because "M" was defined first.
  const Case cases[] = {
      {"M", {1, 0.5, 0, 1}, 0, {1, 0.5, 0.5, 1}},
      {"Disagree", {1, 0.5, 0.4, 1}, 37, {1, 0.5, 0.4, 1}},
      {"Zero diagonal", {0, 0.5, 0.5, 0}, 0, {1, 0.5, 0.5, 1}},
      {"Diagonal 2", {2, 0.5, 0.5, 1}, 37, {2, 0.5, 0.5, 1}},
      {"m", {1, 0.2, 0.2, 1}, 48, {1, 0.2, 0.2, 1}},  // names compare without regard to case
      {tooLong.c_str(), {1}, 1, {1}},
  };
  for (const Case& c : cases) {
    std::vector<double> matrix = c.matrix;
    const auto n = static_cast<int16_t>(c.matrix.size() == 4 ? 2 : 1);
    EXPECT_EQ(KIT(VDK_Corrmat)(c.name, n, matrix.data()), c.code) << c.name;
    EXPECT_EQ(matrix, c.after) << c.name;
  }
}

TEST_F(KitCorrelationTest, ColumnDefinitionsCheckTheMatrixAndTheFunction) {
  double matrix[] = {1, 0.5, 0.5, 1};
  ASSERT_EQ(KIT(VDK_Corrmat)("M", 2, matrix), 0);
  // Columns count from 1, so a matrix of two accepts 1 and 2 and refuses both neighbours with 35.
  EXPECT_EQ(KIT(VDK_CorrmatVar)("f", "M", 3), 35);
  EXPECT_EQ(KIT(VDK_CorrmatVar)("f", "M", 0), 35);
  EXPECT_EQ(KIT(VDK_CorrmatVar)("f", "Undefined", 1), 49);
  EXPECT_EQ(KIT(VDK_CorrmatVar)("f", "M", 1), 0);
  EXPECT_EQ(KIT(VDK_CorrmatVar)("F", "M", 2), 50);
  // Registered by its definition, before its first call.
  EXPECT_EQ(KIT(VDK_GetNumFunctions)(), 1);
  // A function known only from a correlation definition has no arguments yet, so a placeholder
  // text stands in for its definition.
  EXPECT_EQ(functionText(1), "VDK_Beta(?)");
  KIT(VDK_StartSim)();
  KIT(VDK_StartIter)();
  KIT(VDK_Normal)(0, 1, "called");
  EXPECT_EQ(KIT(VDK_CorrmatVar)("Called", "M", 2), 50);  // already sampled in this run
  EXPECT_EQ(KIT(VDK_Dep)("a", "b", 0.5), 0);
  // A name can be in one correlation only: "a" is taken as the first of its pair and "B" as the
  // second, whatever the case.
  EXPECT_EQ(KIT(VDK_Dep)("a", "c", 0.5), 50);
  EXPECT_EQ(KIT(VDK_Dep)("d", "B", 0.5), 50);
}

TEST_F(KitCorrelationTest, ADepcBuildsANumberedTwoByTwoMatrix) {
  const int16_t code = KIT(VDK_Depc)("a", "b", 0.8);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(KIT(VDK_CorrmatVar)("c", "DepcToCorrmat 1", 2), 0);
  // "c" already has a column by now, yet the answer is 35 and not 50: the column is checked
  // against the matrix before the function is checked.
  EXPECT_EQ(KIT(VDK_CorrmatVar)("c", "DepcToCorrmat 1", 3), 35);
  // The second matrix is built before "a" is refused, which is why "y" can join "DepcToCorrmat 2"
  // below.
  EXPECT_EQ(KIT(VDK_Depc)("a", "z", 0.8), 50);  // a failing step leaves the earlier ones in place
  EXPECT_EQ(KIT(VDK_CorrmatVar)("y", "DepcToCorrmat 2", 1), 0);
}

TEST_F(KitCorrelationTest, CorrelatedFunctionsGetTheRankCorrelationAsked) {
  // Read by rows in the order of the names: Units with Price 0.7, Units with Cost -0.4, Price with
  // Cost 0.
  double matrix[] = {1, 0.7, -0.4, 0.7, 1, 0, -0.4, 0, 1};
  ASSERT_EQ(KIT(VDK_Corrmat)("Market", 3, matrix), 0);
  const char* names[] = {"Units", "Price", "Cost"};
  // The definitions come before the first draw, because a function already sampled in the run is
  // refused.
  for (int16_t k = 0; k < 3; ++k) ASSERT_EQ(KIT(VDK_CorrmatVar)(names[k], "Market", k + 1), 0);
  ASSERT_EQ(KIT(VDK_Dep)("Lead", "Follow", 0.9), 0);
  std::vector<double> units, price, cost, lead, follow;
  KIT(VDK_StartSim)();
  for (int i = 0; i < kIterations; ++i) {
    KIT(VDK_StartIter)();
    units.push_back(KIT(VDK_Normal)(1000, 100, "Units"));
    price.push_back(KIT(VDK_Triang)(8, 10, 12, "Price"));
    cost.push_back(KIT(VDK_Uniform)(4, 6, "Cost"));
    lead.push_back(KIT(VDK_Expon)(3, "Lead"));
    follow.push_back(KIT(VDK_Gamma)(2, 2, "Follow"));
    ASSERT_EQ(KIT(VDK_EndIter)(), 0);
  }
  KIT(VDK_EndSim)();
  // For 2000 independent pairs the rank correlation scatters by about 1 / sqrt(1999) = 0.022, so
  // 0.05 leaves a little over two standard deviations. The seed is fixed in SetUp.
  EXPECT_NEAR(RankCorrelation(units, price), 0.7, 0.05);
  EXPECT_NEAR(RankCorrelation(units, cost), -0.4, 0.05);
  EXPECT_NEAR(RankCorrelation(price, cost), 0.0, 0.05);
  // A pair correlates by a weighted sum of uniforms, whose rank correlation for 0.9 is above 0.99.
  EXPECT_GT(RankCorrelation(lead, follow), 0.98);
}

}  // namespace
}  // namespace vxk::testing
