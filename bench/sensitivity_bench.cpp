// Sensitivity over a full-size simulation: rank correlation of one output with 100 inputs over 100,000
// iterations, against the floor of any ranking method (sorting the 101 series) measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "sensitivity/rank_correlation.h"
#include "sensitivity/simulation_series.h"
#include "sensitivity/stepwise_regression.h"

namespace {

using vxk::sensitivity::SeriesKind;

// With 100 inputs and one output, this length makes 101 series of 400,000 bytes each, about 40 MB
// held in memory for the whole run.
constexpr std::int32_t kIterations = 100000;
constexpr std::int32_t kInputs = 100;

// Series in memory, read by copying, as a mapped results store is.
class MemorySeries : public vxk::sensitivity::SimulationSeries {
 public:
  // The fixed seed gives a build the same series on every run, so timings compare like with like.
  // Draws are taken input by input from one generator, so changing either count or the order of
  // the loops changes the data.
  MemorySeries(std::int32_t inputs, std::int32_t iterations) : iterations_(iterations) {
    std::mt19937 random(20260301);
    std::normal_distribution<float> normal;
    inputs_.resize(static_cast<std::size_t>(inputs));
    std::vector<float> output(static_cast<std::size_t>(iterations));
    for (std::size_t j = 0; j < inputs_.size(); ++j) {
      inputs_[j].resize(output.size());
      // Every tenth input is discrete, so the ranking meets ties.
      for (float& x : inputs_[j]) x = j % 10 == 0 ? std::round(normal(random) * 2) : normal(random);
      // The output starts at zero and gathers each input with weight 1/(j + 1): input 0 counts in
      // full, input 1 by half, input 99 by a hundredth. The inputs therefore differ widely in
      // their influence on the output.
      for (std::size_t i = 0; i < output.size(); ++i) output[i] += inputs_[j][i] / static_cast<float>(j + 1);
    }
    output_ = std::move(output);
  }

  std::int32_t length() const override { return iterations_; }
  // The size of out sets how much is copied, with no check against the series, so it must not
  // exceed length(). For the output the index is ignored, as there is only one.
  std::int16_t read(SeriesKind kind, std::int32_t index, std::span<float> out) const override {
    const auto& values = kind == SeriesKind::output ? output_ : inputs_[static_cast<std::size_t>(index)];
    std::memcpy(out.data(), values.data(), out.size() * sizeof(float));
    return 0;
  }

 private:
  std::int32_t iterations_;
  std::vector<std::vector<float>> inputs_;
  std::vector<float> output_;
};

// Built on the first call and then shared; each benchmark calls this before its timed loop, which
// keeps the generation of the data out of the measurements.
const MemorySeries& simulation() {
  static const MemorySeries series(kInputs, kIterations);
  return series;
}

std::vector<std::int32_t> allInputs(std::int32_t count) {
  std::vector<std::int32_t> inputs(static_cast<std::size_t>(count));
  std::iota(inputs.begin(), inputs.end(), 0);
  return inputs;
}

void BM_SortEverySeries(benchmark::State& state) {
  const MemorySeries& series = simulation();
  std::vector<float> values(kIterations);
  for (auto _ : state) {
    // j = -1 stands for the output, with its index raised to 0, and 0 to 99 for the inputs. Each
    // read overwrites the values sorted in the previous step, so every sort starts from a series
    // in its generated order.
    for (std::int32_t j = -1; j < kInputs; ++j) {
      series.read(j < 0 ? SeriesKind::output : SeriesKind::input, std::max(j, 0), values);
      std::sort(values.begin(), values.end());
      benchmark::DoNotOptimize(values.data());
    }
  }
}
BENCHMARK(BM_SortEverySeries)->Unit(benchmark::kMillisecond);

void BM_RankCorrelation(benchmark::State& state) {
  const MemorySeries& series = simulation();
  const std::vector<std::int32_t> inputs = allInputs(kInputs);
  std::vector<double> coefficients(inputs.size());
  for (auto _ : state) {
    vxk::sensitivity::calcCorrelationCoefficients(series, SeriesKind::output, 0, inputs, coefficients);
    benchmark::DoNotOptimize(coefficients.data());
  }
}
BENCHMARK(BM_RankCorrelation)->Unit(benchmark::kMillisecond);

void BM_StepwiseRegression(benchmark::State& state) {
  const MemorySeries& series = simulation();
  const std::vector<std::int32_t> inputs = allInputs(kInputs);
  std::vector<double> standardised(inputs.size());
  double rSquared = 0;
  for (auto _ : state) {
    vxk::sensitivity::stepwiseRegression(series, 0, inputs, {standardised, {}, &rSquared});
    benchmark::DoNotOptimize(rSquared);
  }
}
BENCHMARK(BM_StepwiseRegression)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
