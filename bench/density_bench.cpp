// Quantile (mode 4) calls per second for every family of DENSLIB32: the sampling hot path, one call
// per input per iteration. The table at the end gives each family's rate as a ratio to a baseline
// measured in the same run (one std::log per uniform: the cheapest conceivable sampler).
//
// Then the prepared draws of the families whose quantile is costly (the engine's road of a sample): the
// nanoseconds of one draw through the plain prepared inverse and through the tabled one, beside a normal
// draw's (targets: a continuous draw within 2x, a discrete one within 3x) and NumPy's generator drawing
// the same family (Debian's python3-numpy), medians of interleaved rounds.
#include <denslib32.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "ratio_reporter.h"

namespace {

// Measures sampling speed in two separate stages that draw on one fixed set of 4096 uniforms.
// First, main registers each entry of the sampler table with Google Benchmark, and quantileCalls
// feeds it the uniforms in a cycle. After that, reportPreparedDraws times plain and tabled
// inverses with its own clock, has a generated Python script time NumPy, and prints one table. The
// quantile lambdas return their result through file-level buffers, so the samplers must run on one
// thread.
const std::vector<double>& uniforms() {
  static const std::vector<double> values = [] {
    std::mt19937_64 random(7);
    // The limits keep u away from 0 and 1, where an unbounded quantile is infinite; the baseline's
    // log(0) would be too.
    std::uniform_real_distribution<double> u(1e-9, 1 - 1e-9);
    // The size must stay a power of two, because the readers wrap their index with size() - 1 as a
    // bit mask.
    std::vector<double> v(4096);
    for (auto& x : v) x = u(random);
    return v;
  }();
  return values;
}

using Sampler = std::function<double(double u)>;

// The three arrays are parallel, with 8 entries each, and the sampler table passes that 8 as a
// literal. A change of length must be made in all of them and in those calls.
const double xs[] = {1, 2, 3, 5, 8, 13, 21, 34};
const double ws[] = {1, 2, 3, 4, 4, 3, 2, 1};
const double ps[] = {0.05, 0.15, 0.3, 0.45, 0.6, 0.75, 0.9, 0.95};

// Every quantile lambda writes here and returns out[0], so a call overwrites the result of the one
// before.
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
    // Wraps without a division: with 4096 values, 4095 + 1 = 4096, and 4096 & 4095 = 0.
    i = (i + 1) & (u.size() - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

// A family of the prepared draws: its parameters and NumPy's draw of it (`g` the generator, `n` the count).
struct DrawnFamily {
  const char* family;
  std::int16_t kind;  // its place in DENSLIB32_FAMILIES
  // Passed by position to both prepare functions, with the vector's size as the count.
  std::vector<double> parameters;
  // Only chooses the target printed beside the ratio to the normal draw: 3 if true, 2 if false.
  bool discrete;
  // Pasted unchanged into the script, so it must be a Python expression giving n draws of the same
  // distribution as parameters. Pert {0, 4, 10} becomes 10 times a beta with shapes 1 + 4 * 4 / 10
  // = 2.6 and 1 + 4 * 6 / 10 = 3.4; the 0.2 of Loglogistic is 1 / 5.
  const char* numpy;
};
// clang-format off
const std::vector<DrawnFamily> drawnFamilies = {
    {"Normal", 21, {10, 2}, false, "g.normal(10, 2, n)"},
    {"Gamma", 10, {2.5, 1.5}, false, "g.gamma(2.5, 1.5, n)"},
    {"Weibull", 34, {2, 3}, false, "3 * g.weibull(2, n)"},
    {"Beta", 0, {2, 3}, false, "g.beta(2, 3, n)"},
    {"Pert", 35, {0, 4, 10}, false, "10 * g.beta(2.6, 3.4, n)"},
    {"Invgauss", 15, {2, 3}, false, "g.wald(2, 3, n)"},
    {"Pearson5", 23, {5, 3}, false, "3 / g.gamma(5, 1, n)"},
    {"Lognorm2", 19, {1, 0.5}, false, "g.lognormal(1, 0.5, n)"},
    {"Logistic", 16, {1, 2}, false, "g.logistic(1, 2, n)"},
    {"Loglogistic", 17, {1, 2, 5}, false, "(lambda u: 1 + 2 * (u / (1 - u)) ** 0.2)(g.random(n))"},
    {"Pareto", 22, {5, 2}, false, "2 * (1 + g.pareto(5, n))"},
    {"Student", 27, {5}, false, "g.standard_t(5, n)"},
    {"Poisson", 25, {4.5}, true, "g.poisson(4.5, n)"},
    {"Binomial", 1, {50, 0.3}, true, "g.binomial(50, 0.3, n)"},
    {"Negbin", 20, {5, 0.4}, true, "g.negative_binomial(5, 0.4, n)"},
};
// clang-format on

// Nanoseconds of one draw through a prepared inverse, over the bench's uniforms.
double drawNanoseconds(const DensInverse& prepared) {
  const auto& u = uniforms();
  // 1 << 20 draws make 256 full passes over the 4096 uniforms, so each value weighs the same in
  // the mean.
  constexpr int kDraws = 1 << 20;
  double sum = 0, x = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kDraws; ++i) {
    prepared.inverse(&prepared, u[i & (u.size() - 1)], &x);
    sum += x;
  }
  const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  // Using the sum keeps the compiler from dropping the draws as unused work.
  benchmark::DoNotOptimize(sum);
  return spent.count() / kDraws;
}

// NumPy's nanoseconds per draw of each family, by Debian's Python; empty when it cannot run.
std::map<std::string, double> numpyDrawNanoseconds(std::string& failure) {
  // The process id keeps two benches running at once from writing the same script.
  const std::string script = "/tmp/vexa_density_bench_" + std::to_string(getpid()) + ".py";
  {
    // The stream lives in its own block so that it is flushed and closed before Python opens the
    // script.
    std::ofstream py(script);
    // The script draws as many values per timing as drawNanoseconds does. It keeps the best of
    // five timings for each family and prints a line of name and nanoseconds.
    py << "import time\nimport numpy as np\ng = np.random.default_rng(7)\nn = 1 << 20\n";
    for (const DrawnFamily& f : drawnFamilies)
      py << "best = 1e9\nfor _ in range(5):\n    t = time.perf_counter(); x = " << f.numpy
         << "; best = min(best, time.perf_counter() - t)\nprint('" << f.family << "', best / n * 1e9)\n";
  }
  std::string output;
  // Standard error is merged into the output, so that Python's own message, such as a missing
  // module, ends up in the failure text.
  if (FILE* python = popen(("/usr/bin/python3 " + script + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, python)) > 0;) output.append(buffer, read);
    pclose(python);
  }
  std::remove(script.c_str());
  std::map<std::string, double> ns;
  std::istringstream lines(output);
  // Reads pairs of name and number; a word not followed by a number puts the stream in a failed
  // state and ends the loop. An error text starting with "Traceback (most" thus leaves a single
  // entry, which the size check below rejects.
  for (std::string name; lines >> name;) lines >> ns[name];
  // The result is all or nothing: unless there is one entry per family, the map is emptied and the
  // raw output is handed back. The comma puts both actions under the if.
  if (ns.size() != drawnFamilies.size()) failure = "NumPy did not run: " + output, ns.clear();
  return ns;
}

void reportPreparedDraws(int rounds) {
  struct Figures {
    std::vector<double> plain, tabled, toNormal;
  };
  std::map<std::string, Figures> figures;
  // Runs parallel to drawnFamilies by index: first is the plain inverse, second the tabled one.
  std::vector<std::pair<DensInverse, DensInverse>> prepared;
  for (const DrawnFamily& f : drawnFamilies) {
    // These references point into the vector and hold only until the next emplace_back, so they
    // are used within this pass alone.
    auto& [plain, tabled] = prepared.emplace_back();
    const auto count = static_cast<std::int16_t>(f.parameters.size());
    // One family that cannot be prepared ends the whole report, before anything is timed.
    if (pdfPrepareInverse(f.kind, f.parameters.data(), count, &plain) != 0 ||
        pdfPrepareTabledInverse(f.kind, f.parameters.data(), count, &tabled) != 0) {
      std::printf("%s: not prepared\n", f.family);
      return;
    }
  }
  for (int round = 0; round < rounds; ++round) {
    // Takes the first family as the yardstick, so Normal must stay at the head of drawnFamilies.
    // It is timed anew in each round, so that a slower spell of the machine weighs on both sides
    // of the ratio.
    const double normal = drawNanoseconds(prepared.front().second);
    for (std::size_t i = 0; i < drawnFamilies.size(); ++i) {
      Figures& f = figures[drawnFamilies[i].family];
      f.plain.push_back(drawNanoseconds(prepared[i].first));
      f.tabled.push_back(drawNanoseconds(prepared[i].second));
      // The ratio is formed within the round and its median taken later, so the printed figure
      // need not equal the quotient of the two medians.
      f.toNormal.push_back(f.tabled.back() / normal);
    }
  }
  std::string failure;
  // Python runs only after the rounds are over, so it does not compete with them for the
  // processor.
  const std::map<std::string, double> numpy = numpyDrawNanoseconds(failure);
  // Takes a copy because it sorts. Five values give index 2, the middle one; an even count gives
  // the upper of the two middle values. An empty vector has no element to return, so rounds must
  // be at least 1.
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  // Starts at zero, so the heading still prints defined numbers if getloadavg cannot supply them.
  double load[3] = {};
  getloadavg(load, 3);
  std::printf("\nprepared draws, ns (medians of %d rounds; load average %.2f %.2f %.2f)\n", rounds, load[0], load[1],
              load[2]);
  std::printf("%-12s %9s %9s %9s %18s %9s %14s\n", "family", "plain", "tabled", "speed-up", "tabled/normal",
              "NumPy", "NumPy/tabled");
  for (const DrawnFamily& f : drawnFamilies) {
    const Figures& m = figures[f.family];
    const double plain = median(m.plain), tabled = median(m.tabled);
    // Without NumPy figures both of its columns show 0, and the reason is printed under the table.
    const auto found = numpy.find(f.family);
    std::printf("%-12s %9.1f %9.1f %8.1fx %8.2f (<= %d)   %9.1f %14.2f\n", f.family, plain, tabled, plain / tabled,
                median(m.toNormal), f.discrete ? 3 : 2, found == numpy.end() ? 0.0 : found->second,
                found == numpy.end() ? 0.0 : found->second / tabled);
  }
  if (!failure.empty()) std::printf("%s\n", failure.c_str());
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
  // Outside Google Benchmark's control, so a benchmark filter does not shorten this part.
  reportPreparedDraws(5);
}
