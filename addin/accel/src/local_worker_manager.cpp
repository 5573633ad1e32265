#include "local_worker_manager.h"

#include <algorithm>
#include <optional>

#include <vexa/win/named_mutex.h>

#include "communication_directory.h"
#include "job_transport.h"
#include "message_files.h"
#include "slave_files.h"

namespace kestra {

LocalWorkerManager::LocalWorkerManager(int32_t jobId, uint32_t workers, PieceRunnerFactory factory,
                                       std::chrono::milliseconds messageCheck, std::chrono::milliseconds stopLimit,
                                       std::string jobFolder, std::chrono::milliseconds fileMessageCheck)
    : jobId_(jobId),
      factory_(std::move(factory)),
      messageCheck_(messageCheck),
      stopLimit_(stopLimit),
      jobFolder_(std::move(jobFolder)),
      fileMessageCheck_(fileMessageCheck),
      workerCount_(std::max<uint32_t>(workers, 1)) {
  for (uint32_t i = 0; i < workers; ++i) threads_.emplace_back([this, i] {
    Serve(i);
    std::lock_guard guard(runnersLock_);
    ++endedThreads_;
    threadEnded_.notify_all();
  });
}

LocalWorkerManager::~LocalWorkerManager() {
  RequestStop();
  {
    std::unique_lock guard(runnersLock_);
    // Whatever a stuck worker process waits in, ending it ends its thread's wait for it.
    if (!threadEnded_.wait_for(guard, stopLimit_, [this] { return endedThreads_ == threads_.size(); }))
      for (PieceRunner* runner : runners_) runner->EndProcess();
  }
  for (auto& thread : threads_) thread.join();
}

void LocalWorkerManager::RequestStop() {
  stop_ = true;
  std::lock_guard guard(runnersLock_);
  for (PieceRunner* runner : runners_) runner->RequestStop();
}

std::string LocalWorkerManager::DisplayName(uint32_t processorIndex) {
  return GetComputerNameText() + ", CPU " + std::to_string(processorIndex + 1);
}

std::string ProcessorClaimName(int32_t jobId, uint32_t processorIndex) {
  return "VexaAccelerator: worker of JobId " + std::to_string(jobId) + ", CPU " + std::to_string(processorIndex);
}

void LocalWorkerManager::Serve(uint32_t firstIndex) {
  // The processor index names the shared blocks and the stop atom of the worker's host: another worker
  // program of this namespace serving the same job (beside the master's own workers) must not share one.
  // Each index is claimed for as long as its worker lives; a taken one is passed over.
  std::optional<vexa::win::NamedMutex> claim;
  uint32_t processorIndex = firstIndex;
  for (int attempt = 0;; ++attempt, processorIndex += workerCount_) {
    if (attempt == kClaimAttempts || stop_) return;
    claim.emplace(ProcessorClaimName(jobId_, processorIndex));
    if (claim->wait(std::chrono::milliseconds(0)) != vexa::win::WaitResult::Timeout) break;
  }
  struct Release {
    vexa::win::NamedMutex& claim;
    ~Release() { claim.release(); }
  } release{*claim};
  uint32_t slave = 0;
  std::string error;
  std::unique_ptr<WorkerLink> link = ConnectToJob(jobId_, DisplayName(processorIndex), &slave, error);
  auto check = messageCheck_;
  if (!link && !jobFolder_.empty()) {
    // No socket of the job here (its master runs on another machine): register through the job's folder.
    slave = ClaimSlaveNumber(jobFolder_, DisplayName(processorIndex));
    if (slave != 0) link = std::make_unique<MessageFileLink>(jobFolder_, slave, MessageFileLink::Side::Worker);
    check = fileMessageCheck_;
  }
  if (!link) return;
  ++registered_;
  const auto runner = factory_(processorIndex);
  {
    std::lock_guard guard(runnersLock_);
    if (stop_) return;
    runners_.push_back(runner.get());
  }
  ServeJob(*link, *runner, stop_, check);
  // Shut down while still listed, so that a process that will not end is ended by force.
  runner->ShutDown();
  std::lock_guard guard(runnersLock_);
  std::erase(runners_, runner.get());
}

}  // namespace kestra
