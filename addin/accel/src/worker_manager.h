// The workers of this machine for the jobs of a communication directory: every job check it looks at the
// directory's jobs (their Owner and DELETE files) and starts workers for the jobs it serves, and stops the
// workers of jobs that ended (marked DELETE, gone, or their master no longer holds the Owner file). A master
// serves its own job by id; a worker program on another machine sharing the directory serves any job.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "local_worker_manager.h"

namespace kestra {

// Makes the runner of processor `processorIndex` of job `jobId`, whose folder (with its trailing '/') holds
// the workbook copies.
using JobRunnerFactory =
    std::function<std::unique_ptr<PieceRunner>(int32_t jobId, const std::string& jobFolder, uint32_t processorIndex)>;

struct WorkerManagerSettings {
  std::string directory;  // the communication directory
  int32_t jobId = 0;      // the one job served; 0: any job, at most `maxJobs` at a time
  uint32_t maxJobs = 1;
  uint32_t processors = 1;  // processor workers per job
  std::chrono::milliseconds jobCheck{1000};
  std::chrono::milliseconds messageCheck{100};
};

class WorkerManager {
 public:
  WorkerManager(WorkerManagerSettings settings, JobRunnerFactory factory);
  // Stops the workers of every job and waits for them.
  ~WorkerManager();
  WorkerManager(const WorkerManager&) = delete;
  WorkerManager& operator=(const WorkerManager&) = delete;

  // Looks at the directory once the job check has passed since the last look: leaves the jobs that ended and,
  // with `takeNewJobs`, joins new ones. A job whose workers cannot be started is said on standard error and
  // passed over from then on.
  void Scan(bool takeNewJobs = true);
  size_t JobsServed() const { return jobs_.size(); }

 private:
  WorkerManagerSettings settings_;
  JobRunnerFactory factory_;
  std::chrono::steady_clock::time_point lastScan_{};
  bool scanned_ = false;
  std::map<int32_t, std::unique_ptr<LocalWorkerManager>> jobs_;
  std::set<int32_t> refused_;  // jobs whose workers could not be started, not tried again
};

}  // namespace kestra
