#include "local_worker_manager.h"

#include "communication_directory.h"
#include "job_transport.h"

namespace kestra {

LocalWorkerManager::LocalWorkerManager(int32_t jobId, uint32_t workers, PieceRunnerFactory factory,
                                       std::chrono::milliseconds messageCheck)
    : jobId_(jobId), factory_(std::move(factory)), messageCheck_(messageCheck) {
  for (uint32_t i = 0; i < workers; ++i) threads_.emplace_back([this, i] { Serve(i); });
}

LocalWorkerManager::~LocalWorkerManager() {
  stop_ = true;
  for (auto& thread : threads_) thread.join();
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
  ServeJob(*link, *runner, stop_, messageCheck_);
}

}  // namespace kestra
