// The straight-line baseline's draws of the inputs (generated code, as the benchmark compiles it) against the
// density library's statistics of the same family and parameters: the baseline samples the book's model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "family_caller.h"
#include "realistic_model.h"

void straightLine_familiesInputs(std::uint64_t& state, double* in);
void straightLine_classicInputs(std::uint64_t& state, double* in);

namespace vexa::bench {
namespace {

std::string text(double x) {
  char t[40];
  std::snprintf(t, sizeof t, "%.17g", x);
  return t;
}
std::string text(const std::vector<double>& xs) {
  std::string t;
  for (size_t k = 0; k < xs.size(); ++k) t += (k ? "," : "") + text(xs[k]);
  return t;
}

// The density library's statistics of an input's family and parameters (the library's own order: a
// table's element count where the function takes one).
density_test::Result statisticsOf(const ModelInput& input) {
  const std::vector<double>& p = input.numbers;
  const std::string& f = input.family;
  density_test::Arguments args;
  if (f == "Cumul" || f == "General")
    args.tokens = {std::to_string(input.arrays[0].size()), text(p[0]), text(p[1]), text(input.arrays[0]),
                   text(input.arrays[1])};
  else if (f == "Histogrm")
    args.tokens = {std::to_string(input.arrays[0].size()), text(p[0]), text(p[1]), text(input.arrays[0])};
  else if (f == "Discrete")
    args.tokens = {text(input.arrays[0]), text(input.arrays[1]), std::to_string(input.arrays[0].size())};
  else if (f == "Duniform")
    args.tokens = {text(input.arrays[0]), std::to_string(input.arrays[0].size())};
  else
    for (double x : p) args.tokens.push_back(text(x));
  density_test::Result r;
  r.status = density_test::families().at(f)(DENS_MODE_STATISTICS, args, 0, r.out, r.flags);
  return r;
}

struct Book {
  const char* mix;
  void (*draw)(std::uint64_t&, double*);
};

TEST(StraightLineSampling, EveryInputHasTheMeanAndSpreadOfItsFamily) {
  constexpr int kDraws = 20000;
  for (const Book& book :
       {Book{"families", straightLine_familiesInputs}, Book{"classic", straightLine_classicInputs}}) {
    SCOPED_TRACE(book.mix);
    const RealisticModel model = generateRealisticModel(10, 19, modelMix(book.mix));
    std::vector<double> sum(kModelInputs), squares(kModelInputs), in(kModelInputs);
    std::uint64_t state = 7;
    for (int n = 0; n < kDraws; ++n) {
      book.draw(state, in.data());
      for (int k = 0; k < kModelInputs; ++k) sum[k] += in[k], squares[k] += in[k] * in[k];
    }
    for (int k = 0; k < kModelInputs; ++k) {
      SCOPED_TRACE(model.inputs[k].formula);
      const density_test::Result expected = statisticsOf(model.distributions[k]);
      ASSERT_EQ(expected.status, DENS_STATUS_OK);
      const double mu = expected.out[DENS_STAT_MEAN], sigma2 = expected.out[DENS_STAT_VARIANCE];
      const double mean = sum[k] / kDraws, variance = squares[k] / kDraws - mean * mean;
      // Five standard errors: the draws are the same at every run, and a family's wrong parameter or
      // off-by-one moves the mean by far more.
      EXPECT_NEAR(mean, mu, 5 * std::sqrt(sigma2 / kDraws));
      const double kurtosis = expected.out[DENS_STAT_KURTOSIS];
      if (expected.flags[DENS_STAT_KURTOSIS] == DENS_FLAG_EXACT && kurtosis < DENS_PLUS_INFINITY) {
        EXPECT_NEAR(variance, sigma2, 5 * sigma2 * std::sqrt((kurtosis - 1) / kDraws));
      }
    }
  }
}

}  // namespace
}  // namespace vexa::bench
