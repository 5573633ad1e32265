// The engine's named mutexes. The six made at load are held for the process's life; the others are made at
// their first use and then kept. Every wait is without time limit; a mutex whose owner died counts as taken.
// The mutexes of an instance's data are an accelerator worker's own (vxk/instance_mutex_names.h); those of
// data that every engine of the namespace shares (the instance table, a job's temp file name) are not.
#pragma once

#include <cstdint>
#include <string_view>

#include <vexa/win/named_mutex.h>

namespace vxk {

enum class EngineMutex {
  ResultsMmf,
  ConvergenceTestState,
  GenerateInputRandomNumbers,
  GetInputRandomNumbers,
  PutInputRandomNumbers,
  FreeInputRandomNumbers,
};
inline constexpr int kEngineMutexCount = 6;

// What a named mutex guards: data that every engine of the namespace shares, or the data of this process's
// instance.
enum class MutexScope { Namespace, Instance };

// Holds one of the load-time mutexes for its scope; all six guard an instance's data.
class EngineMutexLock {
 public:
  explicit EngineMutexLock(EngineMutex which);
  ~EngineMutexLock();
  EngineMutexLock(const EngineMutexLock&) = delete;
  EngineMutexLock& operator=(const EngineMutexLock&) = delete;

 private:
  vexa::win::NamedMutex* mutex_;
};

// Creates (or opens) the mutex `name` and holds it for its scope; the mutex stays open in this process for
// later calls. When the mutex cannot be made (its name taken by an object of another owner, no memory) the
// lock is not held and the caller fails its call: nothing runs without exclusion.
class NamedMutexLock {
 public:
  explicit NamedMutexLock(std::string_view name, MutexScope scope = MutexScope::Namespace);
  ~NamedMutexLock();
  bool held() const { return mutex_ != nullptr; }
  NamedMutexLock(const NamedMutexLock&) = delete;
  NamedMutexLock& operator=(const NamedMutexLock&) = delete;

 private:
  vexa::win::NamedMutex* mutex_;
};

// Wakes the processes that wait for a handshake word of the instance to change (vxk/handshake_event.h).
void SignalHandshakeChange();

// Made and closed by the library's load and unload; jobId 0 outside an accelerator worker.
bool CreateEngineMutexes(uint32_t jobId = 0, uint32_t slaveNumber = 0);
void CloseEngineMutexes();

}  // namespace vxk
