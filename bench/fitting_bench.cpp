// Fitting 10,000 points to every fittable family (samples drawn from a member of the family). Where R is
// installed (Rscript with the fitdistrplus package), the same data are fitted by fitdistrplus's maximum
// likelihood in the same run, and each family's time is reported as a ratio R / ours (above 1: faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <vexa/win/temp_files.h>
#include <vexa/win/testing.h>

#include "library_binding.h"
#include "tailrix.h"

namespace {

// Times maximum-likelihood style fits of 10,000 generated points per family and sets them against
// R where it is available. For each family, BM_Fit draws a sample, defines it as an input and fits
// it repeatedly through integer handles. RatioToR stores the seconds per fit in the map behind
// ourSeconds while the runs are reported. Once all have finished, it has R fit the same families
// and prints the ratios, joining both sides by family name.
constexpr int32_t kPoints = 10000;

struct Family {
  const char* name;
  // The number this library knows the family by. It is not the kind used in the density bench:
  // Normal is 25 here and 21 there.
  int32_t id;
  // Set by position, the first entry as argument 0, so the order matters.
  std::vector<double> arguments;
  double shift;
  bool discrete;
  const char* rFamily;  // fitdistrplus's name, or null where it has no such family
};

// clang-format off
const std::vector<Family> kFamilies = {
    {"Normal", 25, {10, 2}, 0, false, "norm"},       {"Lognorm", 22, {3, 1}, 2, false, nullptr},
    {"Lognorm2", 23, {1, 0.5}, 0, false, "lnorm"},   {"Triang", 34, {0, 2, 10}, 0, false, nullptr},
    {"Uniform", 36, {2, 7}, 0, false, "unif"},       {"Expon", 11, {4}, 0, false, "exp"},
    {"Gamma", 13, {2.5, 2}, 0, false, "gamma"},      {"Weibull", 37, {1.7, 4}, 0, false, "weibull"},
    {"BetaGeneral", 2, {2, 5, 0, 1}, 0, false, "beta"}, {"Logistic", 20, {3, 1.5}, 0, false, "logis"},
    {"Poisson", 31, {3.7}, 0, true, "pois"},         {"Binomial", 4, {12, 0.4}, 0, true, nullptr},
    {"Negbin", 24, {3, 0.4}, 0, true, "nbinom"},     {"Geomet", 15, {0.3}, 0, true, "geom"},
    {"IntUniform", 18, {3, 9}, 0, true, nullptr},    {"Hypergeo", 17, {10, 30, 80}, 0, true, nullptr},
    {"Extvalue", 12, {5, 2}, 0, false, nullptr},     {"Erf", 9, {1}, 0, false, nullptr},
    {"Student", 33, {7}, 0, false, nullptr},         {"Chisq", 5, {5}, 0, false, nullptr},
    {"Erlang", 10, {3, 2}, 0, false, nullptr},       {"Invgauss", 19, {2, 5}, 0, false, nullptr},
    {"Pearson5", 28, {4, 6}, 0, false, nullptr},     {"Pearson6", 29, {3, 6, 2}, 0, false, nullptr},
    {"Loglogistic", 21, {0, 2, 3}, 0, false, nullptr}, {"Rayleigh", 32, {2}, 0, false, nullptr},
    {"Pareto", 26, {2.5, 1.5}, 0, false, nullptr},   {"Pareto2", 27, {1.5, 2.5}, 2, false, nullptr},
};
// clang-format on

// The libraries bound as at load, in a private Windows directory, for the whole run.
struct Libraries {
  // Must come before bound, whose initializer attaches the library and needs the environment to be
  // in place.
  vexa::win::testing::TestEnvironment environment;
  bool bound = tailrix::AttachLibrary();
};
Libraries& libraries() {
  // Built on the first call and kept to the end of the program, so the attachment is made once
  // however often BM_Fit is entered.
  static Libraries instance;
  return instance;
}

// Returns kPoints values and frees its distribution handle itself. BM_Fit and rSeconds both call
// it with the same arguments for a family, which is what lets the two fits be compared.
std::vector<double> drawn(const Family& family) {
  int32_t distribution = 0;
  DistNew(&distribution);
  DistDefault(distribution, family.id);
  for (std::size_t i = 0; i < family.arguments.size(); ++i)
    DistSetArg(distribution, static_cast<int16_t>(i), family.arguments[i]);
  DistSetShiftFactor(distribution, family.shift);
  std::vector<double> values(kPoints);
  int32_t count = 0;
  DistGenerate(distribution, 0, 0, kPoints, 7, values.data(), &count);
  DistFree(distribution);
  return values;
}

int32_t defined(const Family& family, const std::vector<double>& values) {
  std::vector<double> data;
  int32_t count = kPoints;
  if (family.discrete) {
    // Discrete samples are passed as pairs of value and count, in ascending order of value. The
    // values 3, 5, 3 become the data 3, 2, 5, 1.
    std::map<double, double> counts;
    for (double x : values) counts[x] += 1;
    for (const auto& [value, n] : counts) data.insert(data.end(), {value, n});
    // Counts the distinct values, not the points or the doubles in data: 2 for the example of 3,
    // 5, 3.
    count = static_cast<int32_t>(counts.size());
  } else {
    data = values;
  }
  int32_t input = 0;
  InputDefine(0, family.discrete ? 1 : 0, 0, count, data.data(), &input);
  // Families with a natural zero are fitted with it as a fixed lower bound, as R fits them.
  if (!family.discrete && family.shift == 0 && family.id != 25 && family.id != 20 && family.id != 12 &&
      family.id != 9 && family.id != 33 && family.id != 34 && family.id != 36 && family.id != 26)
    InputSetBounds(input, 3, 0, family.id == 2 ? 3 : 0, 1);
  // The caller owns this handle and releases it with InputFree.
  return input;
}

std::map<std::string, double>& ourSeconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

// Google Benchmark may enter this function several times while it settles the number of
// iterations. Drawing and defining the data are repeated then, but stay outside the timed loop.
void BM_Fit(benchmark::State& state, const Family& family) {
  if (!libraries().bound) {
    state.SkipWithError("the density library and the engine could not be bound");
    return;
  }
  const std::vector<double> values = drawn(family);
  int32_t input = defined(family, values);
  int32_t distribution = 0;
  DistNew(&distribution);
  DistDefault(distribution, family.id);
  int16_t code = 0;
  for (auto _ : state) {
    int32_t result = 0;
    code = FitDistribution(input, 1, distribution, &result);
    // Freed inside the loop so that results do not pile up over the iterations; the time per fit
    // includes this release.
    ResultFree(result);
  }
  // Marks the run as failed, which makes ReportRuns leave the family out of the ratios.
  if (code != 0) state.SkipWithError(("fit failed with " + std::to_string(code)).c_str());
  state.SetItemsProcessed(state.iterations());
  DistFree(distribution);
  InputFree(input);
}

// Seconds per fitdistrplus fit of each family's data, measured by one R process; empty without R.
std::map<std::string, double> rSeconds() {
  std::map<std::string, double> seconds;
  // Loading the package is the test: a missing Rscript or a missing package gives a nonzero
  // status, and the empty map tells Finalize to print no ratios.
  if (std::system("Rscript -e 'suppressMessages(library(fitdistrplus))' >/dev/null 2>&1") != 0) return seconds;
  const std::filesystem::path folder = vexa::win::createPrivateFolder(vexa::win::tempDirectory(), "fitting-bench-");
  std::ofstream script(folder / "fits.R");
  script << "suppressMessages(library(fitdistrplus))\n";
  for (const Family& family : kFamilies) {
    if (family.rFamily == nullptr) continue;
    const std::vector<double> values = drawn(family);
    std::ofstream data(folder / (std::string(family.name) + ".txt"));
    // 17 significant digits are enough for a double to survive the trip through text unchanged, so
    // R fits the very same values.
    data.precision(17);
    for (double x : values) data << x << '\n';
    // R repeats the fit at least 3 times and until a second has passed, then prints the mean time.
    // The n < 3 test comes first, so s0 is already set by the first pass when the clock is
    // compared with it.
    script << "x <- scan('" << (folder / (std::string(family.name) + ".txt")).string() << "', quiet = TRUE)\n"
           << "n <- 0; t <- system.time(while (n < 3 || (proc.time()[[3]] - s0 < 1)) { if (n == 0) s0 <- "
              "proc.time()[[3]]; fitdist(x, '"
           << family.rFamily << "', method = 'mle'); n <- n + 1 })[[3]]\n"
           << "cat('" << family.name << "', t / n, '\\n')\n";
  }
  // The script stream outlives the loop, so it must be closed here for Rscript to find the
  // complete text on disk.
  script.close();
  const std::string command = "Rscript '" + (folder / "fits.R").string() + "' 2>/dev/null";
  if (FILE* pipe = popen(command.c_str(), "r")) {
    // The read is limited to 63 characters, leaving room for the terminating null.
    char name[64];
    double perFit = 0;
    while (std::fscanf(pipe, "%63s %lf", name, &perFit) == 2) seconds[name] = perFit;
    pclose(pipe);
  }
  // With an error code the removal does not throw, so a folder that cannot be deleted does not
  // cost the measured figures.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return seconds;
}

class RatioToR : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The normal console output comes first; then the name is stripped of its prefix, so
    // "BM_Fit/Gamma" is stored as "Gamma". The accumulated time is in seconds, whatever unit the
    // console shows.
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (!run.error_occurred && run.iterations > 0)
        ourSeconds()[run.benchmark_name().substr(std::string("BM_Fit/").size())] =
            run.real_accumulated_time / static_cast<double>(run.iterations);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // R starts only now, when all of our own timings are done, so it cannot disturb them.
    const std::map<std::string, double> r = rSeconds();
    if (r.empty()) {
      std::printf("\nR with fitdistrplus is not installed: no ratios.\n");
      return;
    }
    std::printf("\n%-14s %14s %14s %12s\n", "family", "ours (ms)", "R MLE (ms)", "R / ours");
    for (const auto& [name, seconds] : r) {
      auto ours = ourSeconds().find(name);
      // A family that was filtered out or whose fit failed has no time of ours to compare.
      if (ours == ourSeconds().end()) continue;
      std::printf("%-14s %14.3f %14.3f %12.1f\n", name.c_str(), ours->second * 1e3, seconds * 1e3,
                  seconds / ours->second);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The prefix given here must match the one ReportRuns cuts off, or the names no longer meet
  // those from R.
  for (const Family& family : kFamilies)
    benchmark::RegisterBenchmark((std::string("BM_Fit/") + family.name).c_str(), BM_Fit, family)
        ->Unit(benchmark::kMillisecond);
  RatioToR reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
