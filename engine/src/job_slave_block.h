// The accelerator's job and slave numbers, handed to a library about to be loaded in a worker through a
// small named mapping that exists only while the library loads.
#pragma once

#include <cstdint>
#include <optional>

#include <vexa/win/named_mutex.h>
#include <vexa/win/shared_memory.h>

namespace vxk {

#pragma pack(push, 1)
struct JobSlaveBlock {
  uint32_t jobId;  // 0: not an accelerator worker
  uint32_t slaveNumber;
};
#pragma pack(pop)
static_assert(sizeof(JobSlaveBlock) == 8);

enum class JobSlaveTarget { Addin = 0, Engine = 1 };

// The block published for `target` and this process alone ("... of process <id>"), else the one published
// for whoever loads next, when there is one. A publisher may follow the numbers with a 32-bit word
// that the reader sets once it has them: the publisher may then let the next library load go on at once.
std::optional<JobSlaveBlock> ReadJobSlaveBlock(JobSlaveTarget target);

// What a publication holds between its begin and its end.
struct JobSlavePublication {
  std::optional<vexa::win::NamedMutex> mutex;
  std::optional<vexa::win::SharedMemory> mapping;
};

// Begin: takes the target's load mutex (waiting in steps of 25 ms), then creates and writes the block:
// 0, or 12 when the block cannot be made (the mutex then stays held until the end). End: discards the
// block and releases the mutex; 0.
int16_t PublishJobAndSlave(JobSlavePublication& publication, JobSlaveTarget target, bool begin, uint32_t jobId,
                           uint32_t slaveNumber);

}  // namespace vxk
