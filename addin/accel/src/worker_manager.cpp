/*
 * Keeps a map from job id to that job's workers in step with a listing of the communication
 * directory. Each due Scan takes one listing and drops ended jobs before adding live ones, so a
 * freed place can be filled in the same pass. Scan, JobsServed and the destructor share the map
 * without a lock, so callers must not overlap them.
 */
#include "worker_manager.h"

#include <algorithm>
#include <cstdio>

#include "communication_directory.h"

namespace kestra {

WorkerManager::WorkerManager(WorkerManagerSettings settings, JobRunnerFactory factory)
    : settings_(std::move(settings)), factory_(std::move(factory)) {
  // An empty directory stays empty instead of becoming the root "/".
  if (!settings_.directory.empty() && settings_.directory.back() != '/') settings_.directory += '/';
}

WorkerManager::~WorkerManager() {
  // Every job's workers stop together, then each is waited for.
  for (auto& [id, workers] : jobs_) workers->RequestStop();
  jobs_.clear();
}

void WorkerManager::Scan(bool takeNewJobs) {
  const auto now = std::chrono::steady_clock::now();
  // The flag lets the first call through whatever the clock reads.
  if (scanned_ && now - lastScan_ < settings_.jobCheck) return;
  scanned_ = true;
  lastScan_ = now;
  const std::vector<ListedJob> listed = ListJobs(settings_.directory);
  const auto live = [](const ListedJob& job) { return !job.deleted && job.masterLives; };
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    const auto found =
        std::find_if(listed.begin(), listed.end(), [&](const ListedJob& job) { return job.id == it->first; });
    if (found != listed.end() && live(*found)) {
      ++it;
      continue;
    }
    it->second->RequestStop();
    it = jobs_.erase(it);
  }
  for (const ListedJob& job : listed) {
    if (!takeNewJobs) break;
    if (!live(job) || jobs_.contains(job.id)) continue;
    // With jobId 7 only job 7 passes and maxJobs is ignored; with jobId 0 and maxJobs 2, a third
    // job waits for a later scan.
    if (settings_.jobId != 0 ? job.id != settings_.jobId : jobs_.size() >= settings_.maxJobs) continue;
    const int32_t id = job.id;
    if (refused_.contains(id)) continue;
    const std::string folder = JobDirectoryPath(settings_.directory, id, true);
    try {
      // The callback copies id and folder because it can outlive this call.
      jobs_[id] = std::make_unique<LocalWorkerManager>(
          id, settings_.processors, [this, id, folder](uint32_t processor) { return factory_(id, folder, processor); },
          std::chrono::milliseconds(10), LocalWorkerManager::kDefaultStopLimit, folder, settings_.messageCheck);
    } catch (const std::exception& failure) {
      // Its master runs it without this machine; the jobs served go on.
      jobs_.erase(id);
      refused_.insert(id);
      std::fprintf(stderr, "VEXAAccelerator: job %d is not served: %s.\n", static_cast<int>(id), failure.what());
    }
  }
}

}  // namespace kestra
