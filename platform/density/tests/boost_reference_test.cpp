// The families' quantiles against Boost.Math's own, computed here by Boost alone with the library's policy:
// what the library remembers of a family's parameters (the values its quantiles ask of them at every
// sample) changes no bit of any quantile.
#include "family_caller.h"

#include <boost/math/distributions/beta.hpp>
#include <boost/math/policies/policy.hpp>
#include <boost/math/special_functions/beta.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace density_test {
namespace {

namespace policies = boost::math::policies;
using LibraryPolicy = policies::policy<
    policies::domain_error<policies::ignore_error>, policies::pole_error<policies::ignore_error>,
    policies::overflow_error<policies::ignore_error>, policies::underflow_error<policies::ignore_error>,
    policies::evaluation_error<policies::ignore_error>, policies::rounding_error<policies::ignore_error>,
    policies::indeterminate_result_error<policies::ignore_error>, policies::promote_double<false>,
    policies::discrete_quantile<policies::integer_round_up>>;

std::string text(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

// Boost's value, or none where Boost throws (its root finders raise whatever the policy says): the library
// answers no convergence there.
template <class Compute>
std::optional<double> boostsOwn(Compute&& compute) {
  try {
    return compute();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The family's own call and its prepared inverse give Boost's value where that is finite, and refuse
// alike where it is not.
void expectBoostsOwn(const std::string& family, const std::string& parameters, const DensInverse& prepared, double u,
                     std::optional<double> expected) {
  const Result own = call(family, parameters, DENS_MODE_INVERSE, u);
  double out = 0;
  EXPECT_EQ(prepared.inverse(&prepared, u, &out), own.status) << family << " " << parameters << " at " << text(u);
  if (!expected || !std::isfinite(*expected)) {
    EXPECT_NE(own.status, DENS_STATUS_OK) << family << " " << parameters << " at " << text(u);
    return;
  }
  EXPECT_EQ(own.status, DENS_STATUS_OK) << family << " " << parameters << " at " << text(u);
  EXPECT_TRUE(sameBits(own.out[0], *expected) && sameBits(out, *expected))
      << family << " " << parameters << " at " << text(u) << ": " << text(own.out[0]) << ", " << text(out)
      << " against " << text(*expected);
}

// The ends of (0, 1), the largest double below 1, a grid and a seeded scatter.
std::vector<double> uniforms() {
  std::vector<double> u = {4.9e-324, 1e-300, 1e-100, 1e-20, 1e-12, 1e-8, 0.5, 1 - 1e-16, std::nextafter(1.0, 0.0)};
  for (int i = 0; i < 1024; ++i) u.push_back((i + 0.5) / 1024);
  std::mt19937_64 generator(7);
  for (int i = 0; i < 1024; ++i) u.push_back((static_cast<double>(generator() >> 11) + 0.5) / 9007199254740992.0);
  return u;
}

// Every road of Boost's inverse of the incomplete beta function: shapes below and above 1, one of them 1
// or 0.5, a + b at most 5 and above it (the three asymptotic first guesses), the books' Pert and BetaSubj
// shapes; each family's own call and its prepared inverse, twice (the second time with what the first left
// remembered, after other shapes took the remembered values' places), against Boost's value computed here.
TEST(BoostReference, TheBetaFamiliesGiveBoostsOwnQuantilesBitForBit) {
  const double shapes[][2] = {{2, 3},     {3, 2},     {1.6, 2.4}, {2.4, 1.6}, {2.6, 3.4}, {3.4, 2.6}, {2, 4},
                              {0.5, 0.5}, {0.3, 0.7}, {0.5, 3},   {3, 0.5},   {1, 1},     {1, 4},     {4, 1},
                              {0.7, 1.8}, {7.5, 8.1}, {12, 30},   {50, 1.5},  {1.5, 50},  {0.2, 40},  {200, 300},
                              {1.2, 1.3}, {5, 5},     {2.2, 2.9}, {1e-3, 2},  {30, 0.05}};
  const std::vector<double> us = uniforms();
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& [a, b] : shapes) {
      const boost::math::beta_distribution<double, LibraryPolicy> beta(a, b);
      const std::string parameters = text(a) + ";" + text(b);
      const double shaped[] = {a, b};
      DensInverse prepared{};
      ASSERT_EQ(pdfPrepareInverse(kindOf("Beta"), shaped, 2, &prepared), DENS_STATUS_OK) << parameters;
      const double sixths[] = {a, b, 6};
      DensInverse prime{};
      ASSERT_EQ(pdfPrepareInverse(kindOf("Pearson6"), sixths, 3, &prime), DENS_STATUS_OK) << parameters;
      for (double u : us) {
        expectBoostsOwn("Beta", parameters, prepared, u, boostsOwn([&] { return boost::math::quantile(beta, u); }));
        expectBoostsOwn("Pearson6", parameters + ";6", prime, u, boostsOwn([&] {
                          double complement = 0;
                          const double z = boost::math::ibeta_inv(a, b, u, &complement, LibraryPolicy());
                          return 0 + 6 * (z / complement);
                        }));
      }
    }
  }
}

}  // namespace
}  // namespace density_test
