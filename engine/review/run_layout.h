// Which stored values a review keeps: for each series, the simulations from 0 to the last one begun (the
// smaller of simulationCount - 1 and currentSimulation), all iterations of each except the last, which
// keeps the currentIteration iterations done. Shared by the plain and the compound form.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "instance_state.h"

namespace vxk {

struct RunLayout {
  int32_t simulationCount = 0;
  int32_t currentSimulation = 0;
  int32_t iterationCount = 0;
  int32_t currentIteration = 0;
  int32_t savedInputCount = 0;
  int32_t outputCount = 0;
  int32_t cellRefTargetCount = 0;

  static RunLayout Of(const EngineInstanceState& state);

  // The last simulation kept, -1 when none is.
  int32_t lastSimulation() const;
  // The iterations of simulation sim a review keeps (0 past the last simulation).
  int32_t keptIterations(int32_t sim) const;
  // The values of one series a review keeps.
  int64_t keptValuesPerSeries() const;
  int32_t seriesCount(int32_t kind) const;
  // Whether the store holds values at all (one simulation of one iteration): without, the series are not
  // walked, however many the counts name.
  bool storesValues() const { return simulationCount > 0 && iterationCount > 0; }
  // The floats a buffer of one series needs: iterationCount, or 0 when the run stores no series at all.
  int32_t seriesBufferLength() const;
  // Counts not negative, the current iteration within the iterations, the current simulation within the
  // simulations, and a results store of at most 2,147,483,647 bytes: the checks a loaded layout must pass
  // before anything is read by it.
  bool isConsistent() const;
};

// A buffer of seriesBufferLength() floats, all the error marker; false when memory is short.
bool MakeSeriesBuffer(const RunLayout& layout, std::vector<float>& buffer);

// The kept values of one series of one simulation from the results store into buffer (iterationCount
// floats); the iterations not kept read as the error marker. A results-store status.
int16_t ReadKeptSeries(EngineInstanceState& state, const RunLayout& layout, int32_t kind, int32_t sim, int32_t index,
                       std::span<float> buffer);
// The whole series of one simulation (iterationCount floats) into the results store.
int16_t PutSeries(EngineInstanceState& state, int32_t kind, int32_t sim, int32_t index, std::span<float> buffer);

// Deletes the instance's results temp file after a failed load, so that no half-loaded store is read.
void DiscardResultsFile(const EngineInstanceState& state);

}  // namespace vxk
