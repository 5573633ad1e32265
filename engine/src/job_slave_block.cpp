/*
 * Hands two numbers from a launching process to a library being loaded, through a named mapping
 * whose name depends on the target. PublishJobAndSlave begins by taking the target's load mutex
 * and writing the block, and its end call undoes both, so the caller must keep the same
 * JobSlavePublication between the two calls. ReadJobSlaveBlock is the other side: it takes no
 * mutex and treats a missing mapping as an ordinary answer. Both sides build the name through
 * MappingName, so its texts must stay identical in publisher and reader.
 */
#include "job_slave_block.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <system_error>

namespace vxk {
namespace {

// The reader appends " of process <id>" to this name for the private block, so a changed text
// moves both lookups.
const char* MappingName(JobSlaveTarget target) {
  return target == JobSlaveTarget::Addin ? "Tell KESTRA.XLL Job and Slave numbers"
                                         : "Tell VXKLIB.DLL Job and Slave numbers";
}

// One mutex for each target, so an Addin publication does not hold up an Engine one.
const char* MutexName(JobSlaveTarget target) {
  return target == JobSlaveTarget::Addin ? "Load KESTRA.XLL mutex" : "Load VXKLIB.DLL mutex";
}

}  // namespace

// Empty means no numbers were published: no mapping under either name, one shorter than 8 bytes,
// or a system error.
std::optional<JobSlaveBlock> ReadJobSlaveBlock(JobSlaveTarget target) {
  try {
    // This process's own block first: numbers published for it alone.
    const std::string own = std::string(MappingName(target)) + " of process " + std::to_string(getpid());
    auto mapping = vexa::win::SharedMemory::open(own, vexa::win::SharedMemory::Access::ReadWrite);
    if (!mapping) mapping = vexa::win::SharedMemory::open(MappingName(target), vexa::win::SharedMemory::Access::ReadWrite);
    if (!mapping || mapping->size() < sizeof(JobSlaveBlock)) return std::nullopt;
    JobSlaveBlock block;
    // The numbers are copied out before the mark is set, since the publisher may withdraw or reuse
    // the block as soon as it sees the mark.
    std::memcpy(&block, mapping->data(), sizeof block);
    // The mark is optional: it is touched only when the mapping has at least 12 bytes, 8 for the
    // numbers and 4 for the word.
    if (mapping->size() >= sizeof(JobSlaveBlock) + sizeof(uint32_t)) {
      auto* mark = reinterpret_cast<uint32_t*>(static_cast<std::byte*>(mapping->data()) + sizeof(JobSlaveBlock));
      // The word is shared with another process, hence the atomic store; its default sequentially
      // consistent order keeps the copy above ahead of it.
      std::atomic_ref<uint32_t>(*mark).store(1);
    }
    return block;
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

int16_t PublishJobAndSlave(JobSlavePublication& publication, JobSlaveTarget target, bool begin, uint32_t jobId,
                           uint32_t slaveNumber) {
  // The end call ignores the numbers and does nothing on an empty publication. The mapping goes
  // before the mutex, so the next publisher cannot get in while this one still holds its old
  // block.
  if (!begin) {
    publication.mapping.reset();
    if (publication.mutex) publication.mutex->release();
    publication.mutex.reset();
    return 0;
  }
  try {
    publication.mutex.emplace(MutexName(target));
    using vexa::win::WaitResult;
    WaitResult result;
    // There is no overall limit: the loop repeats for as long as another publisher holds the
    // mutex. Any result but Timeout ends it, and only Failed is refused.
    do {
      result = publication.mutex->wait(std::chrono::milliseconds(25));
    } while (result == WaitResult::Timeout);
    if (result == WaitResult::Failed) return 12;
    // Created only once the mutex is held, because every publisher for this target uses the same
    // mapping name.
    publication.mapping = vexa::win::SharedMemory::create(MappingName(target), sizeof(JobSlaveBlock));
    JobSlaveBlock block{jobId, slaveNumber};
    std::memcpy(publication.mapping->data(), &block, sizeof block);
    return 0;
  } catch (const std::system_error&) {
    // The publication is left as it stands here, so the caller still has to make the end call
    // after a 12.
    return 12;
  }
}

}  // namespace vxk
