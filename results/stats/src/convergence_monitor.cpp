/*
 * Turns the convergence test's numbers into the texts, faces and highlights of a grid with one row
 * per output. start comes first: it resets the test and builds the rows. After that, tick drives
 * the test and has the rows rewritten when a test has run. The test counts outputs from 0 and the
 * rows from 1, so output i is shown in row i + 1.
 */
#include "vxkrslts/stats/convergence_monitor.h"

#include <stdexcept>

namespace vxkrslts {
namespace {

// Grid columns of the changes of the mean, standard deviation and percentiles.
constexpr int kChangeColumns[] = {4, 5, 3};

}  // namespace

ConvergenceMonitor::ConvergenceMonitor(ConvergenceEngine& engine, const NumberTexts& texts)
    : test_(engine), texts_(texts) {}

void ConvergenceMonitor::start(std::vector<std::string> outputNames, const ConvergenceSettings& settings) {
  test_.start(static_cast<int32_t>(outputNames.size()), settings);
  // Row 0 stays blank for the headings, so two outputs make three rows.
  rows_.assign(outputNames.size() + 1, {});
  for (std::size_t i = 0; i < outputNames.size(); ++i) {
    rows_[i + 1].cells[1] = "Frown";
    rows_[i + 1].cells[2] = std::move(outputNames[i]);
  }
  headingPicture_ = "Tall_Frown";
}

int16_t ConvergenceMonitor::counter(int statistic, int32_t output) const {
  if (output < 1) throw std::out_of_range("no output " + std::to_string(output));
  return test_.outputs().at(static_cast<std::size_t>(output - 1)).counters.at(static_cast<std::size_t>(statistic));
}

ConvergenceMonitor::Tick ConvergenceMonitor::tick() {
  const int32_t testsBefore = test_.testsRun();
  const Tick tick = test_.tick();
  // The returned Tick does not tell whether a test ran, as Running also covers a poll without a
  // request; the count tells it, for the stopping test too.
  if (test_.testsRun() != testsBefore) showTest();
  return tick;
}

void ConvergenceMonitor::showTest() {
  const std::vector<OutputConvergence>& outputs = test_.outputs();
  for (std::size_t i = 0; i < outputs.size() && i + 1 < rows_.size(); ++i) {
    const OutputConvergence& output = outputs[i];
    ConvergenceRow& row = rows_[i + 1];
    for (std::size_t j = 0; j < 4; ++j) {
      const float value = output.statistics[j];
      row.cells[6 + j] = value >= OutputConvergence::kNoValue ? " " : texts_.singleText(value);
    }
    for (std::size_t b = 1; b <= 3; ++b) {
      const std::string text = texts_.tidyNumberText(texts_.singleText(output.changes[b - 1] * 100));
      const auto column = static_cast<std::size_t>(kChangeColumns[b - 1]);
      // Changes are shares, so 0.25 becomes 25%. The marker 99 for "no earlier test" reads 9900
      // after the factor 100 and is shown blank.
      row.cells[column] = text == "9900" ? " " : text + "%";
      // Lit after two tests in a row within the threshold; one test above it sets the counter back
      // to 0.
      row.highlighted[column] = output.counters[b] >= 2;
    }
    row.highlighted[2] = output.converged();
    row.cells[1] = output.converged() ? "Smile" : "Frown";
  }
  headingPicture_ = test_.allConverged() ? "Tall_Smile" : "Tall_Frown";
  ++testsShown_;
}

}  // namespace vxkrslts
