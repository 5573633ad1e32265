// Prints the usual console lines, then each run's items per second as a ratio to a baseline measured in
// the same run: the run named `baseline`, or the first one reported. Rounds summarises figures measured
// again and again, a ratio within each round.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::string caption, std::string baseline = {})
      : caption_(std::move(caption)), baseline_(std::move(baseline)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      const auto rate = run.counters.find("items_per_second");
      if (rate != run.counters.end()) rates_.emplace_back(run.benchmark_name(), rate->second.value);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    if (rates_.empty()) return;
    double baseline = rates_.front().second;
    for (const auto& [name, rate] : rates_)
      if (name == baseline_) baseline = rate;
    if (baseline <= 0) return;
    std::printf("\n%-40s %16s %10s\n", caption_.c_str(), "per second", "/baseline");
    for (const auto& [name, rate] : rates_) std::printf("%-40s %16.0f %10.3f\n", name.c_str(), rate, rate / baseline);
  }

 private:
  std::string caption_;
  std::string baseline_;
  std::vector<std::pair<std::string, double>> rates_;
};

// Figures measured in rounds, each round measuring every item once in turn. A ratio is taken within each
// round, where the machine's speed of the moment moves both of its sides alike, and summarised over the
// rounds by its median and its range (on a shared machine a rate alone drifts by a third within minutes).
class Rounds {
 public:
  using Round = std::map<std::string, double>;
  struct Spread {
    double median = 0, low = 0, high = 0;
    int rounds = 0;  // the rounds that gave the figure (0: none did)
  };

  // A new round, which the following records fill.
  void start() { rounds_.emplace_back(); }
  void record(const std::string& name, double value) { rounds_.back()[name] = value; }
  // The value of `name` in `round`, 0 when it was not measured.
  static double value(const Round& round, const std::string& name) {
    const auto found = round.find(name);
    return found == round.end() ? 0.0 : found->second;
  }

  // `figure` of each round (a round where it is not above 0 is left out), summarised.
  Spread spread(const std::function<double(const Round&)>& figure) const {
    std::vector<double> values;
    for (const Round& round : rounds_)
      if (const double v = figure(round); v > 0) values.push_back(v);
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back(), static_cast<int>(n)};
  }

 private:
  std::vector<Round> rounds_;
};
