/*
 * Passes the state of jobs and their workers from a master to a monitor through named shared
 * memory. The master builds entries with AppendWorkerStatistics and hands the whole list to
 * Publish; a reader takes job ids from ReadJobList and gives each to ReadJobStatistics, which
 * decodes the same offsets. Every access to a block happens under the named mutex that belongs to
 * it. Failures stay quiet: a publication is dropped, and a reader gets an empty list.
 */
#include <kestra/job_statistics.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

namespace kestra {
namespace {

void PutU32(uint8_t* at, uint32_t value) {
  // Least significant byte first whatever the machine's order: 332 (0x14C) is stored as 4C 01 00
  // 00.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutText(uint8_t* at, const std::string& text, size_t field) {
  // Cuts the text to leave room for a final zero but does not write one, so the field must be
  // zeroed beforehand. A 64-byte field keeps at most 63 bytes.
  std::memcpy(at, text.data(), std::min(text.size(), field - 1));
}

uint32_t GetU32(const uint8_t* at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(at[i]) << (8 * i);
  return value;
}

// A text field of `field` bytes, up to its first zero.
std::string GetText(const uint8_t* at, size_t field) {
  // The search stops at the field's end, so a field without a zero is taken whole instead of
  // running into the next one.
  const auto* end = static_cast<const uint8_t*>(std::memchr(at, 0, field));
  return std::string(reinterpret_cast<const char*>(at), end ? static_cast<size_t>(end - at) : field);
}

// Holds a named mutex that was had, until the end of the scope.
class Held {
 public:
  explicit Held(vexa::win::NamedMutex& mutex) : mutex_(mutex) {}
  ~Held() { mutex_.release(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  vexa::win::NamedMutex& mutex_;
};

bool Had(vexa::win::WaitResult result) {
  // An abandoned mutex is owned by the waiter too, so it counts as had and must be released like
  // the other.
  return result == vexa::win::WaitResult::Acquired || result == vexa::win::WaitResult::Abandoned;
}

}  // namespace

std::string WorkerStateName(int16_t state) {
  static const char* const kNames[] = {"Idle, Not Setup", "Setup In Progress", "Setup, Waiting for Work", "Simulating",
                                       "Halted"};
  if (state >= 0 && state <= 4) return kNames[state];
  return "Invalid worker status = " + std::to_string(state);
}

std::string JobListBlockName() { return "VexaAccelerator: MasterJobManager job list MMF name"; }
std::string JobListMutexName() { return "VexaAccelerator: MasterJobManager job list mutex name"; }

void AppendWorkerStatistics(std::vector<uint8_t>& list, const std::string& name, uint32_t slave, int32_t state,
                            uint32_t iterations, const std::string& stateText) {
  // Zeroed, as PutText relies on it. The fields fill the entry exactly: 64 + 3 * 4 + 256 = 332.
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
  // The block_ test matters for an empty first list: it equals the empty published_, yet the block
  // still has to be made.
  if (block_ && entries == published_) return;
  try {
    if (!mutex_) mutex_.emplace(JobStatisticsMutexName(jobId_));
    vexa::win::NamedMutex& mutex = *mutex_;
    const auto waited = mutex.wait(std::chrono::milliseconds(10));
    if (waited != vexa::win::WaitResult::Acquired && waited != vexa::win::WaitResult::Abandoned) return;
    const size_t size = 4 + entries.size();
    // The block only grows: made for two entries (668 bytes) it also serves one, while three need
    // 1000 bytes and a new block under the same name.
    if (!block_ || block_->size() < size) {
      block_.reset();
      block_ = vexa::win::SharedMemory::create(JobStatisticsName(jobId_), size);
    }
    if (block_->size() >= size) {
      auto* at = static_cast<uint8_t*>(block_->data());
      PutU32(at, static_cast<uint32_t>(entries.size() / kWorkerStatisticsSize));
      std::memcpy(at + 4, entries.data(), entries.size());
      // Set only after the copy, so entries that were not written are tried again at the next
      // call.
      published_ = entries;
    }
    mutex.release();
  } catch (const std::system_error&) {
    // No block for the monitor: the run goes on without it.
  }
}

}  // namespace kestra

namespace kestra {

std::vector<int32_t> ReadJobList(std::chrono::milliseconds wait) {
  std::vector<int32_t> ids;
  try {
    vexa::win::NamedMutex mutex(JobListMutexName());
    if (!Had(mutex.wait(wait))) return ids;
    // Declared before the block, so it is destroyed after it: the mutex is released once the block
    // is let go.
    Held held(mutex);
    const auto block = vexa::win::SharedMemory::open(JobListBlockName(), vexa::win::SharedMemory::Access::ReadOnly);
    if (!block || block->size() < 4) return ids;
    const auto* at = static_cast<const uint8_t*>(block->data());
    // The stored count is capped by what fits after the count itself: a 20-byte block yields at
    // most 20 / 4 - 1 = 4 ids. The size check above keeps the subtraction from wrapping.
    const uint32_t count = std::min<size_t>(GetU32(at), block->size() / 4 - 1);
    for (uint32_t i = 1; i <= count; ++i) ids.push_back(static_cast<int32_t>(GetU32(at + 4 * i)));
  } catch (const std::system_error&) {
    // No list to read.
  }
  return ids;
}

std::vector<WorkerStatistics> ReadJobStatistics(int32_t jobId, std::chrono::milliseconds wait) {
  std::vector<WorkerStatistics> entries;
  try {
    vexa::win::NamedMutex mutex(JobStatisticsMutexName(jobId));
    if (!Had(mutex.wait(wait))) return entries;
    Held held(mutex);
    const auto block =
        vexa::win::SharedMemory::open(JobStatisticsName(jobId), vexa::win::SharedMemory::Access::ReadOnly);
    if (!block || block->size() < 4) return entries;
    const auto* at = static_cast<const uint8_t*>(block->data());
    // Only whole entries within the block are read: 700 bytes hold (700 - 4) / 332 = 2, even if
    // the count says more.
    const size_t count = std::min<size_t>(GetU32(at), (block->size() - 4) / kWorkerStatisticsSize);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* entry = at + 4 + i * kWorkerStatisticsSize;
      entries.push_back({GetText(entry, 64), GetU32(entry + 64), static_cast<int32_t>(GetU32(entry + 68)),
                         GetU32(entry + 72), GetText(entry + 76, 256)});
    }
  } catch (const std::system_error&) {
    // No block to read.
  }
  return entries;
}

}  // namespace kestra
