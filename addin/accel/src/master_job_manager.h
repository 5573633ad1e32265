// The jobs of this master process in one communication directory: it makes each job's folder (numbered by
// the directory's counter, holding the job's Owner file locked while the job lives), ends jobs (marked
// DELETE and purged), and publishes the ids of its jobs in the block "VexaAccelerator: MasterJobManager job
// list MMF name" (a uint32 count, then the ids) for whoever watches the machine's jobs.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <vexa/win/named_mutex.h>
#include <vexa/win/shared_memory.h>

#include <kestra/job_statistics.h>
#include "communication_directory.h"
#include "ending_signals.h"

namespace kestra {

class MasterJobManager {
 public:
  // Opens the manager of `directory` (a trailing '/' is added when missing) and publishes its empty list;
  // jobs are numbered for this machine alone with `localOnly`. `privateTemp`: the directory is the user's
  // private temporary folder, which a program of the suite removes when it leaves it empty.
  MasterJobManager(std::string directory, bool localOnly, bool privateTemp = false);
  // Ends every job, purges the directory and publishes the empty list; leaves the private temporary folder
  // without the job counter once no job is left in it.
  ~MasterJobManager();
  MasterJobManager(const MasterJobManager&) = delete;
  MasterJobManager& operator=(const MasterJobManager&) = delete;

  const std::string& Directory() const { return directory_; }
  // Makes a job (with its Owner file when `writeOwner`): 0 with the id in `jobId` (0 when no job could be
  // made), or 66 / 67 when the directory is missing or not writable.
  int16_t CreateJob(bool writeOwner, int32_t* jobId);
  bool FindJob(int32_t jobId) const;
  // Marks the job ended and lets it go; purges and publishes the list in any case.
  void DeleteJob(int32_t jobId);
  std::vector<int32_t> JobIds() const;

 private:
  struct Job {
    int32_t id;
    JobOwnerLock owner;
    HeldLeftover folder;  // removed when a signal ends the master
  };
  void PublishJobList();

  std::string directory_;
  bool localOnly_;
  bool privateTemp_;
  // Every operation holds both: the lock between this process's threads, the named one between processes.
  mutable std::recursive_mutex lock_;
  vexa::win::NamedMutex processLock_;
  std::vector<Job> jobs_;
  std::optional<vexa::win::SharedMemory> jobList_;
};

}  // namespace kestra
