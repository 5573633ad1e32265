// The library's per-process state, its shared section and the library lock.
#pragma once

#include <cstdint>
#include <string>

#include "shared_section.h"

namespace gx {

inline constexpr const char* kVersionText = "4.0.2";
inline constexpr double kChangeCountWrap = 20000000.0;

// Defaults read from KESTRA.INI by the first GxInit of the process.
struct Defaults {
  int16_t mutationMode = 0;
  double mutationRate = 0.10;
  double crossoverRate = 0.5;
  double backtrackRate = 0.9;
  int32_t maxBacktrackLevel = 10000;
  int32_t maxLogFileSize = INT32_MAX;
};

struct ProcessState {
  int32_t useCount = 0;
  int16_t baseIndex = 0;  // the current one: a plug-in's own while it runs
  int32_t debugFlags = 0;
  int16_t programMode = 0;
  bool initialised = false;
  bool reportBadHandles = true;
  std::string libraryDirectory, productDirectory, solvingMethodDirectory, operatorDirectory, tempDirectory;
  Defaults defaults;
  uint32_t scratchBlock = 0;
  uint32_t scratchSize = 0;
};

ProcessState& Process();
// The shared section; valid while the library is attached.
GxSharedSection& Shared();
bool Attached();
bool DebugFlag(int32_t flag);

// Holds the library lock (the recursive named mutex "GxLibMutex") for its scope.
class LibraryLock {
 public:
  LibraryLock();
  ~LibraryLock();
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;
};

// Raises a change count by one, wrapping to 0 at 20000000.
void RaiseChangeCount(double& count);

}  // namespace gx
