#include "job_statistics.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

#include <vexa/win/named_mutex.h>

#include "master_job.h"

namespace kestra {
namespace {

void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutText(uint8_t* at, const std::string& text, size_t field) {
  std::memcpy(at, text.data(), std::min(text.size(), field - 1));
}

}  // namespace

void AppendWorkerStatistics(std::vector<uint8_t>& list, const std::string& name, uint32_t slave, int32_t state,
                            uint32_t iterations, const std::string& stateText) {
  uint8_t entry[kWorkerStatisticsSize] = {};
  PutText(entry, name, 64);
  PutU32(entry + 64, slave);
  PutU32(entry + 68, static_cast<uint32_t>(state));
  PutU32(entry + 72, iterations);
  PutText(entry + 76, stateText.empty() ? WorkerStateName(static_cast<int16_t>(state)) : stateText, 256);
  list.insert(list.end(), entry, entry + kWorkerStatisticsSize);
}

std::string JobStatisticsName(int32_t jobId) {
  return "VexaAccelerator: MasterJob job statistics MMF name for jobId " + std::to_string(jobId);
}

std::string JobStatisticsMutexName(int32_t jobId) {
  return "VexaAccelerator: MasterJob job statistics mutex name for jobId " + std::to_string(jobId);
}

void JobStatisticsBlock::Publish(const std::vector<uint8_t>& entries) {
  if (block_ && entries == published_) return;
  try {
    if (!mutex_) mutex_.emplace(JobStatisticsMutexName(jobId_));
    vexa::win::NamedMutex& mutex = *mutex_;
    const auto waited = mutex.wait(std::chrono::milliseconds(10));
    if (waited != vexa::win::WaitResult::Acquired && waited != vexa::win::WaitResult::Abandoned) return;
    const size_t size = 4 + entries.size();
    if (!block_ || block_->size() < size) {
      block_.reset();
      block_ = vexa::win::SharedMemory::create(JobStatisticsName(jobId_), size);
    }
    if (block_->size() >= size) {
      auto* at = static_cast<uint8_t*>(block_->data());
      PutU32(at, static_cast<uint32_t>(entries.size() / kWorkerStatisticsSize));
      std::memcpy(at + 4, entries.data(), entries.size());
      published_ = entries;
    }
    mutex.release();
  } catch (const std::system_error&) {
    // No block for the monitor: the run goes on without it.
  }
}

}  // namespace kestra
