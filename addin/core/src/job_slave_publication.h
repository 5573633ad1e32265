// The accelerator's job and slave numbers: read by the add-in at load from the block the accelerator
// wrote, and published for the engine while the add-in loads it.
#pragma once

#include <condition_variable>
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <vexa/win/named_mutex.h>
#include <vexa/win/shared_memory.h>

namespace kestra {

struct JobSlaveNumbers {
  uint32_t jobId = 0;
  uint32_t slaveNumber = 0;
};

// The numbers of this process's block (AddinJobSlaveBlockName), else of "Tell KESTRA.XLL Job and Slave
// numbers", or zeros when there is no such block. The block is marked as read, so that its publisher may let
// the next worker's add-in load at once (the engine marks its own block likewise).
JobSlaveNumbers ReadAddinJobSlaveBlock();
// The block of the numbers for the add-in of process `reader` alone: "Tell KESTRA.XLL Job and Slave numbers
// of process <id>".
std::string AddinJobSlaveBlockName(pid_t reader);
// The engine's: "Tell VXKLIB.DLL Job and Slave numbers of process <id>".
std::string EngineJobSlaveBlockName(pid_t reader);

// Who reads a publication: the engine as the add-in loads it, or the add-in of a worker spreadsheet that
// the accelerator starts.
enum class PublicationTarget { Engine, Addin };

// Holds the target's load mutex ("Load VXKLIB.DLL mutex") and its block ("Tell VXKLIB.DLL Job and Slave
// numbers") from Begin to End.
class EnginePublication {
 public:
  explicit EnginePublication(PublicationTarget target = PublicationTarget::Engine) : target_(target) {}
  // 0, or 12 when the mutex or the block cannot be had; on 12 nothing stays held. The library of a known
  // `reader` process (a worker host's add-in, the engine of this process) gets a block of its own; a worker
  // host's add-in then takes no mutex, so that the loads of several worker hosts overlap wholly.
  int16_t Begin(JobSlaveNumbers numbers, pid_t reader = 0);
  // Discards the block and releases the mutex.
  void End();
  ~EnginePublication() { End(); }
  // The library that reads the block has marked it as read.
  bool Read() const;

 private:
  std::optional<vexa::win::NamedMutex> mutex_;
  std::optional<vexa::win::SharedMemory> block_;
  bool owned_ = false;
  PublicationTarget target_;
};

// The publication for the load of a library that reads its numbers as it begins to load (the engine, or a
// worker's add-in) and marks its block as it does. The engine, loaded into this process, reads a block of
// this process's own from Begin to End, with "Load VXKLIB.DLL mutex" held. A worker's add-in reads the shared block
// under "Load KESTRA.XLL mutex", held by a thread of its own from Begin until the numbers are read or End, so
// that the next worker's load goes on while the rest of this one does.
class LoadPublication {
 public:
  explicit LoadPublication(PublicationTarget target) : target_(target) {}
  // 0 once the mutex is held and the block written; as EnginePublication::Begin.
  int16_t Begin(JobSlaveNumbers numbers);
  // The load has ended, read or not: gives the mutex back if it is still held.
  void End();
  ~LoadPublication() { End(); }

 private:
  PublicationTarget target_;
  std::optional<EnginePublication> own_;  // the engine's block of this process
  std::thread holder_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::optional<int16_t> status_;
  bool ended_ = false;
};

// True from the Begin of this process's load publication for the engine to its End: the engine's numbers
// are this process's own, and the publication holds the load mutex for the load.
bool EngineLoadPublished();

}  // namespace kestra
