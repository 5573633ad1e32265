// The accelerator's job and slave numbers: read by the add-in at load from the block the accelerator
// wrote, and published for the engine while the add-in loads it.
#pragma once

#include <cstdint>
#include <optional>

#include <vexa/win/named_mutex.h>
#include <vexa/win/shared_memory.h>

namespace kestra {

struct JobSlaveNumbers {
  uint32_t jobId = 0;
  uint32_t slaveNumber = 0;
};

// The numbers of "Tell KESTRA.XLL Job and Slave numbers", or zeros when there is no such block.
JobSlaveNumbers ReadAddinJobSlaveBlock();

// Who reads a publication: the engine as the add-in loads it, or the add-in of a worker spreadsheet that
// the accelerator starts.
enum class PublicationTarget { Engine, Addin };

// Holds the target's load mutex ("Load VXKLIB.DLL mutex") and its block ("Tell VXKLIB.DLL Job and Slave
// numbers") from Begin to End.
class EnginePublication {
 public:
  explicit EnginePublication(PublicationTarget target = PublicationTarget::Engine) : target_(target) {}
  // 0, or 12 when the mutex or the block cannot be had; on 12 nothing stays held.
  int16_t Begin(JobSlaveNumbers numbers);
  // Discards the block and releases the mutex.
  void End();
  ~EnginePublication() { End(); }

 private:
  std::optional<vexa::win::NamedMutex> mutex_;
  std::optional<vexa::win::SharedMemory> block_;
  bool owned_ = false;
  PublicationTarget target_;
};

}  // namespace kestra
