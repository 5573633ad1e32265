// The blocks through which whoever watches this machine's jobs sees them: the master's job list ("VexaAccelerator:
// MasterJobManager job list MMF name", a uint32 count, then the ids) and each job's statistics block ("VexaAccelerator:
// MasterJob job statistics MMF name for jobId <id>", a uint32 entry count, then 332-byte entries: name[64], slave,
// state, iterations done, state text[256]), each written under its mutex.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <vexa/win/named_mutex.h>
#include <vexa/win/shared_memory.h>

namespace kestra {

inline constexpr size_t kWorkerStatisticsSize = 332;

// A worker's state in the statistics: 0 idle and not set up ... 4 halted (dropped from the run).
inline constexpr int32_t kWorkerHalted = 4;

// The name shown for a worker's state.
std::string WorkerStateName(int16_t state);

std::string JobListBlockName();
std::string JobListMutexName();

// Appends one entry; the state's name stands for an empty state text.
void AppendWorkerStatistics(std::vector<uint8_t>& list, const std::string& name, uint32_t slave, int32_t state,
                            uint32_t iterations, const std::string& stateText);

std::string JobStatisticsName(int32_t jobId);
std::string JobStatisticsMutexName(int32_t jobId);

// One entry of a job's statistics, as a watcher reads it.
struct WorkerStatistics {
  std::string name;
  uint32_t slave = 0;
  int32_t state = 0;
  uint32_t iterations = 0;
  std::string stateText;
};

// The ids of the jobs in this namespace's job list, and the entries of job `jobId`'s statistics, each read under
// its mutex (waited for at most `wait`); none while there is no block, or when the mutex was not had in time.
std::vector<int32_t> ReadJobList(std::chrono::milliseconds wait);
std::vector<WorkerStatistics> ReadJobStatistics(int32_t jobId, std::chrono::milliseconds wait);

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
