// Prints the usual console lines, then each run's items per second as a ratio to a baseline measured in
// the same run: the run named `baseline`, or the first one reported.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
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
