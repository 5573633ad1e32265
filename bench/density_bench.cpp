// Quantile (mode 4) calls per second for every family of DENSLIB32: the sampling hot path, one call
// per input per iteration. The table at the end gives each family's rate as a ratio to a baseline
// measured in the same run (one std::log per uniform: the cheapest conceivable sampler).
#include <denslib32.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ratio_reporter.h"

namespace {

const std::vector<double>& uniforms() {
  static const std::vector<double> values = [] {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> u(1e-9, 1 - 1e-9);
    std::vector<double> v(4096);
    for (auto& x : v) x = u(random);
    return v;
  }();
  return values;
}

using Sampler = std::function<double(double u)>;

const double xs[] = {1, 2, 3, 5, 8, 13, 21, 34};
const double ws[] = {1, 2, 3, 4, 4, 3, 2, 1};
const double ps[] = {0.05, 0.15, 0.3, 0.45, 0.6, 0.75, 0.9, 0.95};

double out[6];
std::int16_t flags[6];

// clang-format off
#define QUANTILE(call) [](double u) { call; return out[0]; }
// clang-format on
const std::vector<std::pair<std::string, Sampler>> samplers = {
    {"Baseline(log)", [](double u) { return std::log(u); }},
    {"Beta", QUANTILE(pdfBeta(4, 2, 3, u, out, nullptr, flags))},
    {"Binomial", QUANTILE(pdfBinomial(4, 50, 0.3, u, out, nullptr, flags))},
    {"Chisq", QUANTILE(pdfChisq(4, 5, u, out, nullptr, flags))},
    {"Cumul", QUANTILE(pdfCumul(4, 8, 0, 40, xs, ps, u, out, nullptr, flags))},
    {"Discrete", QUANTILE(pdfDiscrete(4, xs, ws, 8, u, out, nullptr, flags))},
    {"Duniform", QUANTILE(pdfDuniform(4, xs, 8, u, out, nullptr, flags))},
    {"Erf", QUANTILE(pdfErf(4, 1.5, u, out, nullptr, flags))},
    {"Erlang", QUANTILE(pdfErlang(4, 3, 2, u, out, nullptr, flags))},
    {"Expon", QUANTILE(pdfExpon(4, 2.5, u, out, nullptr, flags))},
    {"Extvalue", QUANTILE(pdfExtvalue(4, 1, 2, u, out, nullptr, flags))},
    {"Gamma", QUANTILE(pdfGamma(4, 2.5, 1.5, u, out, nullptr, flags))},
    {"General", QUANTILE(pdfGeneral(4, 8, 0, 40, xs, ws, u, out, nullptr, flags))},
    {"Geomet", QUANTILE(pdfGeomet(4, 0.3, u, out, nullptr, flags))},
    {"Histogrm", QUANTILE(pdfHistogrm(4, 8, 0, 10, ws, u, out, nullptr, flags))},
    {"Hypergeo", QUANTILE(pdfHypergeo(4, 10, 20, 50, u, out, nullptr, flags))},
    {"Invgauss", QUANTILE(pdfInvgauss(4, 2, 3, u, out, nullptr, flags))},
    {"Logistic", QUANTILE(pdfLogistic(4, 1, 2, u, out, nullptr, flags))},
    {"Loglogistic", QUANTILE(pdfLoglogistic(4, 1, 2, 5, u, out, nullptr, flags))},
    {"Lognorm", QUANTILE(pdfLognorm(4, 10, 3, u, out, nullptr, flags))},
    {"Lognorm2", QUANTILE(pdfLognorm2(4, 1, 0.5, u, out, nullptr, flags))},
    {"Negbin", QUANTILE(pdfNegbin(4, 5, 0.4, u, out, nullptr, flags))},
    {"Normal", QUANTILE(pdfNormal(4, 10, 2, u, out, nullptr, flags))},
    {"Pareto", QUANTILE(pdfPareto(4, 5, 2, u, out, nullptr, flags))},
    {"Pearson5", QUANTILE(pdfPearson5(4, 5, 3, u, out, nullptr, flags))},
    {"Pearson6", QUANTILE(pdfPearson6(4, 3, 6, 2, u, out, nullptr, flags))},
    {"Poisson", QUANTILE(pdfPoisson(4, 4.5, u, out, nullptr, flags))},
    {"Rayleigh", QUANTILE(pdfRayleigh(4, 2, u, out, nullptr, flags))},
    {"Student", QUANTILE(pdfStudent(4, 7, u, out, nullptr, flags))},
    {"Texpon", QUANTILE(pdfTexpon(4, 2, 1, 5, u, out, nullptr, flags))},
    {"Tlognorm", QUANTILE(pdfTlognorm(4, 10, 3, 6, 15, u, out, nullptr, flags))},
    {"Tnormal", QUANTILE(pdfTnormal(4, 10, 2, 7, 14, u, out, nullptr, flags))},
    {"Triang", QUANTILE(pdfTriang(4, 1, 3, 10, u, out, nullptr, flags))},
    {"Trigen", QUANTILE(pdfTrigen(4, 2, 5, 9, 10, 90, u, out, nullptr, flags))},
    {"Uniform", QUANTILE(pdfUniform(4, 2, 7, u, out, nullptr, flags))},
    {"Weibull", QUANTILE(pdfWeibull(4, 2, 3, u, out, nullptr, flags))},
    {"Pert", QUANTILE(pdfPert(4, 0, 4, 10, u, out, nullptr, flags))},
    {"BetaSubj", QUANTILE(pdfBetaSubj(4, -2, 0.4, 0.1, 2, u, out, nullptr, flags))},
    {"BetaGeneral", QUANTILE(pdfBetaGeneral(4, 2, 3, -1, 4, u, out, nullptr, flags))},
    {"IntUniform", QUANTILE(pdfIntUniform(4, 3, 9, u, out, nullptr, flags))},
    {"Pareto2", QUANTILE(pdfPareto2(4, 4, 6, u, out, nullptr, flags))},
    {"Tpareto2", QUANTILE(pdfTpareto2(4, 4, 6, 1, 10, u, out, nullptr, flags))},
    {"VaryTable", QUANTILE(pdfVaryTable(4, 5, 8, xs, u, out, nullptr, flags))},
    {"Vary", QUANTILE(pdfVary(4, 10, -20, 20, 0, 5, "normal", u, out, nullptr, flags))},
    {"Simtable", QUANTILE(pdfSimtable(4, xs, 8, 2, u, out, nullptr, flags))},
    {"Normal+truncation",
     QUANTILE(pdfSetShiftAndTruncationLimits(1, 8, 14); pdfNormal(4, 10, 2, u, out, nullptr, flags))},
    {"Normal+stress", QUANTILE(pdfSetStressLimits(0.1, 0.9); pdfNormal(4, 10, 2, u, out, nullptr, flags))},
};
#undef QUANTILE

void quantileCalls(benchmark::State& state, const Sampler& sample) {
  const auto& u = uniforms();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sample(u[i]));
    i = (i + 1) & (u.size() - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  for (const auto& [name, sample] : samplers) {
    benchmark::RegisterBenchmark(("Quantile/" + name).c_str(), quantileCalls, sample);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter("quantile calls");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
