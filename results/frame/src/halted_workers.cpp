#include "halted_workers.h"

#include <chrono>

#include <kestra/job_statistics.h>

namespace vxkrslts {
namespace {

// The status bar's timer reads on the user-interface thread: a master holding the blocks is not waited for long.
constexpr std::chrono::milliseconds kBlockWait{10};

}  // namespace

int CountHaltedWorkers() {
  int halted = 0;
  for (const int32_t job : kestra::ReadJobList(kBlockWait))
    for (const kestra::WorkerStatistics& worker : kestra::ReadJobStatistics(job, kBlockWait))
      halted += worker.state == kestra::kWorkerHalted ? 1 : 0;
  return halted;
}

std::string HaltedWorkersText(int halted) {
  if (halted <= 0) return {};
  return std::to_string(halted) + (halted == 1 ? " worker halted" : " workers halted");
}

}  // namespace vxkrslts
