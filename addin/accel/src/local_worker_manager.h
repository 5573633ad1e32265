// The workers of this machine for one job: one thread per spare processor, each registering with the
// master's job under "<computer>, CPU <n>" and serving its pieces through a runner of its own (in the
// add-in, a worker spreadsheet). They end when the run ends, when they are stopped, or when the master goes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "processor_worker.h"

namespace kestra {

using PieceRunnerFactory = std::function<std::unique_ptr<PieceRunner>(uint32_t processorIndex)>;

// The named object through which a worker claims its processor index within a job.
std::string ProcessorClaimName(int32_t jobId, uint32_t processorIndex);

class LocalWorkerManager {
 public:
  static constexpr std::chrono::milliseconds kDefaultStopLimit{10000};

  // Starts `workers` processor workers for job `jobId`; the local road leaves one processor to the master,
  // so callers pass the processor count - 1 unless told otherwise. A worker that cannot reach the job's
  // socket registers through `jobFolder` when one is given, and then looks for the master's messages in its
  // message file every `fileMessageCheck`. Each worker prepares its runner (starts its process) before it
  // joins; unless `jobOpen`, it joins only once JobOpened() is called (the master made the job but has not
  // opened it to workers yet). When a worker's thread cannot be started, the workers started before it are
  // stopped and their processes shut down, and std::system_error says which worker failed and why.
  LocalWorkerManager(int32_t jobId, uint32_t workers, PieceRunnerFactory factory,
                     std::chrono::milliseconds messageCheck = std::chrono::milliseconds(10),
                     std::chrono::milliseconds stopLimit = kDefaultStopLimit, std::string jobFolder = {},
                     std::chrono::milliseconds fileMessageCheck = std::chrono::milliseconds(100),
                     bool jobOpen = true);
  // Stops every worker and waits for its thread; a worker that has not ended within the stop limit (its
  // process stuck, or stopped by a signal) has its process ended by its id, and so has one whose process
  // starts after that.
  ~LocalWorkerManager();
  LocalWorkerManager(const LocalWorkerManager&) = delete;
  LocalWorkerManager& operator=(const LocalWorkerManager&) = delete;

  // The master's job takes workers now.
  void JobOpened();
  // Stops every worker, halting the pieces they run.
  void RequestStop();
  // Holds every worker's process once it is stopped or its job has ended, until ReleaseShutDowns (or the
  // manager's end): the master reads the run's results first, which the processes' clean-up and ending would
  // slow.
  void HoldShutDowns();
  void ReleaseShutDowns();
  void WaitUntilShutDownsReleased();
  // Workers that registered with the master.
  uint32_t Registered() const { return registered_; }

  static std::string DisplayName(uint32_t processorIndex);

 private:
  // Registers with the job once it is open (unless stopped first): the link, with the time between looks for
  // a message in `check`; null when the job cannot be reached.
  std::unique_ptr<WorkerLink> Join(uint32_t processorIndex, std::chrono::milliseconds& check);
  // Serves with the first free processor index from `firstIndex` on, in steps of the worker count.
  void Serve(uint32_t firstIndex);
  // Stops every worker started and waits for its thread (see the destructor).
  void StopAll();

  int32_t jobId_;
  PieceRunnerFactory factory_;
  std::chrono::milliseconds messageCheck_;
  std::chrono::milliseconds stopLimit_;
  std::string jobFolder_;
  std::chrono::milliseconds fileMessageCheck_;
  uint32_t workerCount_;
  static constexpr int kClaimAttempts = 64;
  // How often the processes of workers that have not ended are ended again once the stop limit has passed.
  static constexpr std::chrono::milliseconds kEndRepeat{1000};
  std::atomic<bool> stop_{false};
  bool jobOpen_;  // under runnersLock_, with jobOpenedOrStop_
  std::condition_variable jobOpenedOrStop_;
  bool shutDownsHeld_ = false;  // under runnersLock_, with shutDownsReleased_
  std::condition_variable shutDownsReleased_;
  std::atomic<uint32_t> registered_{0};
  std::mutex runnersLock_;
  std::condition_variable threadEnded_;
  size_t endedThreads_ = 0;
  std::vector<PieceRunner*> runners_;  // the runners that live, told to halt at the stop
  std::vector<std::thread> threads_;
};

}  // namespace kestra
