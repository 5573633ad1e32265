#include "master_job_manager.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <vexa/win/temp_files.h>

namespace kestra {
namespace {

// Holds the manager's locks for one operation.
class Held {
 public:
  Held(std::recursive_mutex& lock, vexa::win::NamedMutex& processLock) : guard_(lock), processLock_(processLock) {
    processLock_.wait();
  }
  ~Held() { processLock_.release(); }

 private:
  std::lock_guard<std::recursive_mutex> guard_;
  vexa::win::NamedMutex& processLock_;
};

std::string ProcessLockName() {
  char name[80];
  std::snprintf(name, sizeof name, "MasterJobManager class mutex name for process id %8.8lX",
                static_cast<unsigned long>(getpid()));
  return name;
}

constexpr int kPrivateTempAttempts = 3;

void MakePrivateTemp() {
  try {
    vexa::win::privateTempDirectory();
  } catch (const std::system_error&) {
    // Not the user's own: making the job says the folder cannot be used.
  }
}

}  // namespace

MasterJobManager::MasterJobManager(std::string directory, bool localOnly, bool privateTemp)
    : directory_(std::move(directory)),
      localOnly_(localOnly),
      privateTemp_(privateTemp),
      processLock_(ProcessLockName()) {
  if (!directory_.empty() && directory_.back() != '/') directory_ += '/';
  Held held(lock_, processLock_);
  PublishJobList();
}

MasterJobManager::~MasterJobManager() {
  Held held(lock_, processLock_);
  while (!jobs_.empty()) DeleteJob(jobs_.front().id);
  PurgeDeletedJobs(directory_);
  if (privateTemp_) RemoveIdleJobCounter(directory_);
  PublishJobList();
}

int16_t MasterJobManager::CreateJob(bool writeOwner, int32_t* jobId) {
  Held held(lock_, processLock_);
  JobOwnerLock owner;
  int16_t status = 0;
  // The private temporary folder, gone when another program of the suite left it empty, is made again; once
  // more should it go between its making and the job's.
  for (int attempt = 0; attempt < kPrivateTempAttempts; ++attempt) {
    if (privateTemp_) MakePrivateTemp();
    status = CreateJobFolder(directory_, localOnly_, writeOwner, jobId, &owner);
    if (!privateTemp_ || *jobId != 0 || std::filesystem::is_directory(directory_)) break;
  }
  if (status == 0 && *jobId != 0)
    jobs_.push_back(
        {*jobId, std::move(owner), HeldLeftover(Leftover::Folder, JobDirectoryPath(directory_, *jobId, false))});
  PublishJobList();
  return status;
}

bool MasterJobManager::FindJob(int32_t jobId) const {
  std::lock_guard guard(lock_);
  return std::any_of(jobs_.begin(), jobs_.end(), [&](const Job& job) { return job.id == jobId; });
}

void MasterJobManager::DeleteJob(int32_t jobId) {
  Held held(lock_, processLock_);
  const auto job = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.id == jobId; });
  if (job != jobs_.end()) {
    MarkJobDeleted(directory_, jobId);
    jobs_.erase(job);  // lets go of its Owner file
  }
  PurgeDeletedJobs(directory_);
  PublishJobList();
}

std::vector<int32_t> MasterJobManager::JobIds() const {
  std::lock_guard guard(lock_);
  std::vector<int32_t> ids;
  for (const Job& job : jobs_) ids.push_back(job.id);
  return ids;
}

void MasterJobManager::PublishJobList() {
  std::vector<uint32_t> words{static_cast<uint32_t>(jobs_.size())};
  for (const Job& job : jobs_) words.push_back(static_cast<uint32_t>(job.id));
  try {
    vexa::win::NamedMutex mutex(JobListMutexName());
    mutex.wait();
    jobList_.reset();
    jobList_ = vexa::win::SharedMemory::create(JobListBlockName(), words.size() * 4);
    // A block another process keeps open stays as large as it was made: what fits is written.
    const size_t count = std::min(words.size(), jobList_->size() / 4);
    if (count > 0) {
      words[0] = static_cast<uint32_t>(count - 1);
      std::memcpy(jobList_->data(), words.data(), count * 4);
    }
    mutex.release();
  } catch (const std::system_error&) {
    // No list for a watcher: the jobs go on without it.
  }
}

}  // namespace kestra
