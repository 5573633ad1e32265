// The job statistics block that a monitor of the job reads: "VexaAccelerator: MasterJob job statistics MMF
// name for jobId <id>", a uint32 entry count, then 332-byte entries (name[64], slave, state, iterations done,
// state text[256]), written under its mutex.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <vexa/win/named_mutex.h>
#include <vexa/win/shared_memory.h>

namespace kestra {

inline constexpr size_t kWorkerStatisticsSize = 332;

// Appends one entry; the state's name stands for an empty state text.
void AppendWorkerStatistics(std::vector<uint8_t>& list, const std::string& name, uint32_t slave, int32_t state,
                            uint32_t iterations, const std::string& stateText);

std::string JobStatisticsName(int32_t jobId);
std::string JobStatisticsMutexName(int32_t jobId);

// The block of one job, re-created larger when more entries come.
class JobStatisticsBlock {
 public:
  explicit JobStatisticsBlock(int32_t jobId) : jobId_(jobId) {}
  // Writes `entries` (each of kWorkerStatisticsSize bytes) with their count; skipped when the mutex is not
  // had within 10 ms, and when they are what the block holds already.
  void Publish(const std::vector<uint8_t>& entries);

 private:
  int32_t jobId_;
  // Kept from publication to publication: opening and closing them at every pass of the master's job
  // thread listed the namespace's folder and unmapped memory each time, which interrupts every thread of
  // the process (the master's own pieces too).
  std::optional<vexa::win::NamedMutex> mutex_;
  std::optional<vexa::win::SharedMemory> block_;
  std::vector<uint8_t> published_;
};

}  // namespace kestra
