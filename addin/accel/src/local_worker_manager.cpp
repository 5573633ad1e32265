#include "local_worker_manager.h"

#include <algorithm>

#include "communication_directory.h"
#include "job_transport.h"

namespace kestra {

LocalWorkerManager::LocalWorkerManager(int32_t jobId, uint32_t workers, PieceRunnerFactory factory,
                                       std::chrono::milliseconds messageCheck, std::chrono::milliseconds stopLimit)
    : jobId_(jobId), factory_(std::move(factory)), messageCheck_(messageCheck), stopLimit_(stopLimit) {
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

void LocalWorkerManager::Serve(uint32_t processorIndex) {
  uint32_t slave = 0;
  std::string error;
  auto link = ConnectToJob(jobId_, DisplayName(processorIndex), &slave, error);
  if (!link) return;
  ++registered_;
  const auto runner = factory_(processorIndex);
  {
    std::lock_guard guard(runnersLock_);
    if (stop_) return;
    runners_.push_back(runner.get());
  }
  ServeJob(*link, *runner, stop_, messageCheck_);
  // Shut down while still listed, so that a process that will not end is ended by force.
  runner->ShutDown();
  std::lock_guard guard(runnersLock_);
  std::erase(runners_, runner.get());
}

}  // namespace kestra
