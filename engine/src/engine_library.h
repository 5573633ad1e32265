// The engine library's per-process state: what its load bound and found. Internal to the engine.
#pragma once

#include <cstdint>
#include <filesystem>

#include "instance_state.h"

namespace vxk {

// The allocator's entry points, bound by name at load.
struct CorvMemFunctions {
  CorvMemHandle (*alloc)(uint32_t flags, uint32_t size) = nullptr;
  CorvMemHandle (*reAlloc)(CorvMemHandle handle, uint32_t size, uint32_t flags) = nullptr;
  CorvMemHandle (*free)(CorvMemHandle handle) = nullptr;
  void* (*lock)(CorvMemHandle handle) = nullptr;
  int32_t (*unlock)(CorvMemHandle handle) = nullptr;
  uint32_t (*size)(CorvMemHandle handle) = nullptr;
  int32_t (*displayMessages)(int32_t on) = nullptr;
  int32_t (*checkGuardBytes)(int32_t on) = nullptr;
  int32_t (*logCalls)(int32_t on) = nullptr;
};

// True when the load bound the allocator and the density library; every export refuses otherwise.
bool EngineLoaded();
const CorvMemFunctions& CorvMem();

// The accelerator job and slave (processor) numbers read at load; job 0 is an ordinary process.
uint32_t JobId();
uint32_t SlaveNumber();

// KESTRA.INI, the file of the suite's settings in the Windows directory.
inline constexpr const char* kIniFile = "KESTRA.INI";

// The folder of the suite's libraries: KESTRA.INI [Directories] System, else this library's own folder.
std::filesystem::path SystemDirectory();

}  // namespace vxk
