/*
 * Exercises the numeric routines of the fitting library with known values, the edges of their
 * domains and failing callbacks. Routines that cannot give a number return NotAvailableValue,
 * which the tests compare exactly because it is a marker and not a computed result. The root
 * search and the maximiser call back into a lambda and may take a cancel flag, and the Escape
 * tests drive that flag through a scripted keyboard. Floating-point status outlives a single
 * calculation, so tests that depend on it reset it first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include <vexa/win/testing.h>

#include "fit_status.h"
#include "numerics.h"
#include "test_support.h"

namespace tailrix {
namespace {

using testing::ReadFixture;
using testing::RelativelyNear;
using testing::SplitNumbers;

TEST(GammaFunctionsTest, MatchTheReferenceValues) {
  const std::map<std::string, std::function<double(const std::vector<double>&)>> functions = {
      {"digamma", [](const std::vector<double>& a) { return Digamma(a[0]); }},
      {"trigamma", [](const std::vector<double>& a) { return Trigamma(a[0]); }},
      {"lgamma", [](const std::vector<double>& a) { return LogGamma(a[0]); }},
      {"gamma", [](const std::vector<double>& a) { return GammaFunction(a[0]); }},
      {"lbeta", [](const std::vector<double>& a) { return LogBeta(a[0], a[1]); }},
  };
  auto rows = ReadFixture("gamma_functions.tsv");
  // Without this guard an empty or cut-off fixture would let the loop pass without checking
  // anything.
  ASSERT_GT(rows.size(), 30u);
  for (const auto& row : rows) {
    ResetFloatingPoint();
    // A row holds a function name, its arguments split by semicolons, and the expected value. at()
    // throws for a name missing from the map, so an unknown function fails the test instead of
    // being skipped.
    double actual = functions.at(row[0])(SplitNumbers(row[1], ';'));
    // The tolerance is relative only above magnitude 1: an expected 1000 may be off by 1e-6, while
    // an expected 0.001 may still be off by 1e-9.
    EXPECT_TRUE(RelativelyNear(actual, std::stod(row[2]), 1e-9)) << row[0] << "(" << row[1] << ")";
  }
}

TEST(GammaFunctionsTest, EdgesOfTheirDomains) {
  // Gamma is 1 at both 1 and 2, so the logarithm has to be exactly 0 and not merely close to it.
  EXPECT_EQ(LogGamma(1), 0.0);
  EXPECT_EQ(LogGamma(2), 0.0);
  EXPECT_EQ(LogGamma(0), NotAvailableValue);
  EXPECT_EQ(LogGamma(-3), NotAvailableValue);
  EXPECT_NEAR(LogGamma(0.5), std::log(std::sqrt(M_PI)), 1e-10);
  EXPECT_EQ(Trigamma(0), NotAvailableValue);
  EXPECT_EQ(Digamma(0), NotAvailableValue);
  EXPECT_EQ(Digamma(-1e300), NotAvailableValue);
  EXPECT_NEAR(Digamma(1), -0.5772157, 1e-7);
  EXPECT_EQ(GammaFunction(-1), NotAvailableValue);
  EXPECT_EQ(LogBeta(-1, 2), NotAvailableValue);
  EXPECT_EQ(InverseDigamma(701), NotAvailableValue);
  // Near zero digamma(x) behaves like -1/x, so the inverse of -2e10 is 1/2e10 = 5e-11.
  EXPECT_EQ(InverseDigamma(-2e10), 5e-11);
  // The series steps from 8 at whole arguments, so the digamma of the series jumps by about 1E-10 at 3.
  EXPECT_NEAR(InverseDigamma(Digamma(3)), 3, 1e-9);
  EXPECT_NEAR(InverseDigamma(Digamma(0.25)), 0.25, 1e-10);
}

TEST(InterpolationTest, LinearReciprocalAndTables) {
  // Two different ordinates at the same abscissa give no line, hence no value. With equal
  // ordinates, as in the next check, the result is 5 even at x = 100, far outside the pair.
  EXPECT_EQ(InterpolateLinear(3, 1, 5, 1, 7), NotAvailableValue);
  EXPECT_EQ(InterpolateLinear(100, 1, 5, 2, 5), 5);
  EXPECT_DOUBLE_EQ(InterpolateLinear(1.5, 1, 10, 2, 20), 15);
  // In 1/x, 20 lies halfway between 10 and infinity (0.05 between 0.1 and 0), which gives the
  // midpoint 1.15. An x of 0 has no reciprocal and so gives no value.
  EXPECT_NEAR(InterpolateReciprocal(20, 10, 1.14, PlusInfinityValue, 1.16), 1.15, 1e-12);
  EXPECT_EQ(InterpolateReciprocal(0, 10, 1, 20, 2), NotAvailableValue);

  const double xs[] = {10, 20, 50, PlusInfinityValue};
  const double ys[] = {1.0, 2.0, 3.0, 4.0};
  // x = 100 lies between 50 and infinity: linear in 1/x from 1/50 (3) to 0 (4).
  EXPECT_NEAR(InterpolateCriticalTable(100, 4, xs, ys, 1), 3.5, 1e-12);
  // Below the first abscissa the first pair extrapolates, linear in 1/x: 1/5 lies twice as far beyond
  // 1/10 as 1/20 lies before it.
  EXPECT_NEAR(InterpolateCriticalTable(5, 4, xs, ys, 1), -1.0, 1e-12);
  // A last argument of 0 selects plain linear interpolation: 15 is midway between 10 and 20,
  // giving 1.5. In 1/x the same point would give about 1.667.
  EXPECT_NEAR(InterpolateCriticalTable(15, 4, xs, ys, 0), 1.5, 1e-12);
  EXPECT_EQ(InterpolateCriticalTable(10, 4, xs, ys, 0), 1.0);
  EXPECT_EQ(InterpolateCriticalTable(std::nan(""), 4, xs, ys, 0), NotAvailableValue);
  // One table point forms no pair to interpolate between.
  EXPECT_EQ(InterpolateCriticalTable(15, 1, xs, ys, 0), NotAvailableValue);
}

TEST(FindRootTest, FindsRootsAndStartsApartWhenGivenOnePoint) {
  double fAtRoot = 1;
  double root = FindRoot(
      0, 3, &fAtRoot, 1e-12, [](double x) { return x * x - 2; }, nullptr);
  EXPECT_NEAR(root, std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(fAtRoot, 0, 1e-9);
  // Equal start points: no division by zero, the search still finds the root.
  root = FindRoot(
      2, 2, &fAtRoot, 1e-12, [](double x) { return std::exp(x) - 3; }, nullptr);
  EXPECT_NEAR(root, std::log(3.0), 1e-9);
  // A callback that yields no value ends the search with no value, so the marker is not used as an
  // ordinary number.
  EXPECT_EQ(FindRoot(
                0, 1, &fAtRoot, 1e-12, [](double) { return NotAvailableValue; }, nullptr),
            NotAvailableValue);
}

TEST(FindRootTest, AStepToZeroFromFarBelowIsNoRoot) {
  // The three start points lie on the line f = x, so the first step lands exactly on 0, where f is -1:
  // 0 is no root, however far below zero the previous point was.
  auto f = [](double x) { return x < -0.5 ? x : x - 1; };
  double fAtRoot = 0;
  double root = FindRoot(-5, -3, &fAtRoot, 1e-10, f, nullptr);
  EXPECT_NE(root, 0.0);
  EXPECT_NEAR(root, 1.0, 1e-9);
  EXPECT_NEAR(fAtRoot, 0.0, 1e-9);
}

TEST(FindRootTest, EscapeCancelsWhenACancelFlagIsGiven) {
  vexa::win::testing::ScopedKeyState keys;
  keys.keys().press(vexa::win::Key::Escape);
  int16_t cancel = 0;
  double fAtRoot = 0;
  // The function has a plain root at 1, so a result without a value can only come from the
  // cancellation.
  EXPECT_EQ(FindRoot(
                0, 3, &fAtRoot, 1e-12, [](double x) { return x - 1; }, &cancel),
            NotAvailableValue);
  EXPECT_EQ(cancel, 1);
}

TEST(SimplexTest, ClimbsToTheMaximum) {
  double p1 = 0, p2 = 0;
  int16_t cancel = 0;
  auto f = [](double a, double b) { return -(a - 1) * (a - 1) - 2 * (b - 2) * (b - 2); };
  ASSERT_EQ(SimplexMaximize2(&p1, &p2, 0.5, 0.5, -10, 10, -10, 10, 1e-14, f, &cancel), 0);
  // The peak is flat: being 1e-4 off in the first variable lowers the function by only 1e-8, so
  // the position is checked far more loosely than the 1e-14 passed to the search.
  EXPECT_NEAR(p1, 1, 1e-4);
  EXPECT_NEAR(p2, 2, 1e-4);
  EXPECT_EQ(cancel, 0);
}

TEST(SimplexTest, ReflectionsStayInsideTheBox) {
  std::vector<std::pair<double, double>> evaluated;
  // The sum keeps rising towards the corner (1, 1), which drives the search against both upper
  // bounds. Each evaluated point is recorded, so the test sees the trial points as well as the
  // result.
  auto f = [&](double a, double b) {
    evaluated.emplace_back(a, b);
    return a + b;
  };
  double p1 = 0, p2 = 0;
  int16_t cancel = 0;
  SimplexMaximize2(&p1, &p2, 0.4, 0.4, -1, 1, -1, 1, 1e-12, f, &cancel);
  EXPECT_LT(p1, 1.0);
  EXPECT_LT(p2, 1.0);
  ASSERT_GT(evaluated.size(), 3u);
  bool reachedEdge = false;
  // The first three evaluations are skipped as the starting triangle; the points after them must
  // stay strictly inside the upper bounds.
  for (std::size_t i = 3; i < evaluated.size(); ++i) {
    EXPECT_LT(evaluated[i].first, 1.0);
    EXPECT_LT(evaluated[i].second, 1.0);
    reachedEdge = reachedEdge || evaluated[i].first == 1 - 0.04;
  }
  // A search that stayed far from the edge would pass the bound checks too. A point at exactly
  // 0.96 proves that the limit came into play.
  EXPECT_TRUE(reachedEdge);
}

TEST(SimplexTest, FailingFunctionAndEscape) {
  double p1 = 1, p2 = 2;
  int16_t cancel = 0;
  EXPECT_EQ(SimplexMaximize2(
                &p1, &p2, 1, 1, -9, 9, -9, 9, 1e-9, [](double, double) { return NotAvailableValue; }, &cancel),
            1);
  vexa::win::testing::ScopedKeyState keys;
  keys.keys().press(vexa::win::Key::Escape);
  // Escape returns 1 just as a failing function does, and the cancel flag tells the two apart. The
  // function peaks at 0, so p1 still being 1 shows that the caller's start value was kept.
  EXPECT_EQ(SimplexMaximize2(
                &p1, &p2, 1, 1, -9, 9, -9, 9, 1e-9, [](double a, double) { return -a * a; }, &cancel),
            1);
  EXPECT_EQ(cancel, 1);
  EXPECT_EQ(p1, 1);
}

TEST(ComparisonTest, OrderAndSpecialValues) {
  double a = 1, b = 2, nan = std::nan("");
  EXPECT_EQ(CompareDoubles(&a, &b), -1);
  EXPECT_EQ(CompareDoubles(&b, &a), 1);
  EXPECT_EQ(CompareDoubles(&a, &a), 0);
  // NaN sorts before ordinary numbers, which gives it a definite place although every ordered
  // comparison with it is false.
  EXPECT_EQ(CompareDoubles(&nan, &a), -1);
  EXPECT_TRUE(IsSpecialValue(PlusInfinityValue));
  EXPECT_TRUE(IsSpecialValue(MinusInfinityValue));
  EXPECT_TRUE(IsSpecialValue(NotAvailableValue));
  EXPECT_FALSE(IsSpecialValue(1e299));
}

TEST(FloatingPointStatusTest, AnOverflowIsReportedOnce) {
  FPReset();
  // volatile keeps the compiler from working out the product in advance: the overflow has to
  // happen at run time to raise the status flag.
  volatile double big = 1e308;
  volatile double result = big * 10;
  (void)result;
  EXPECT_EQ(FPOverflowOccurred(), 1);
  // Asking for an overflow leaves the general error standing, while asking for the error clears
  // it, so the second call returns 0.
  EXPECT_EQ(FPErrorOccurred(), 1);
  EXPECT_EQ(FPErrorOccurred(), 0);
  volatile double tiny = 1e-308;
  // The product would be 1e-408, below the smallest subnormal double of about 4.9e-324, so it
  // underflows.
  result = tiny * 1e-100;
  EXPECT_EQ(FPUnderflowOccurred(), 1);
  FPReset();
  EXPECT_EQ(FPUnderflowOccurred(), 0);
}

}  // namespace
}  // namespace tailrix
