// The names of the engine's mutexes that guard the data of one instance: its results store, its convergence
// and real-time handshakes, its input random numbers.
//
// An accelerator worker's engine keeps an instance and a results store of its own, which no other process
// reads (its pieces reach the master through the worker's blocks). Its mutexes are therefore its own, named
// with " for JobId %ld, CPU %ld" after the name: a worker host that is stopped or hangs while it holds one
// never holds up the master's run, nor the results and model programs that read the master's store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vxk {

inline constexpr std::string_view kResultsMutexName = "Vexa Results MMF mutex";
// Held while input random numbers are installed (an accelerator worker's, at each piece's start) and while they
// are let go of (the master of a run spread over workers: once each piece is done, never within one).
inline constexpr std::string_view kPutInputNumbersMutexName = "VXKLIB32.DLL PutInputRandomNumbersMutexHandle";
inline constexpr std::string_view kFreeInputNumbersMutexName = "VXKLIB32.DLL FreeInputRandomNumbersMutexHandle";

// `name` itself outside an accelerator worker (jobId 0).
inline std::string InstanceMutexName(std::string_view name, uint32_t jobId, uint32_t slaveNumber) {
  std::string full(name);
  if (jobId != 0)
    full += " for JobId " + std::to_string(static_cast<int32_t>(jobId)) + ", CPU " +
            std::to_string(static_cast<int32_t>(slaveNumber));
  return full;
}

}  // namespace vxk
