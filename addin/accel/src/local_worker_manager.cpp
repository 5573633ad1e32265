#include "local_worker_manager.h"

#include <malloc.h>

#include <algorithm>
#include <exception>
#include <future>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <vexa/win/named_mutex.h>
#include <vexa/win/threads.h>

#include "communication_directory.h"
#include "job_transport.h"
#include "message_files.h"
#include "slave_files.h"

namespace kestra {

LocalWorkerManager::LocalWorkerManager(int32_t jobId, uint32_t workers, PieceRunnerFactory factory,
                                       std::chrono::milliseconds messageCheck, std::chrono::milliseconds stopLimit,
                                       std::string jobFolder, std::chrono::milliseconds fileMessageCheck,
                                       bool jobOpen)
    : jobId_(jobId),
      factory_(std::move(factory)),
      messageCheck_(messageCheck),
      stopLimit_(stopLimit),
      jobFolder_(std::move(jobFolder)),
      fileMessageCheck_(fileMessageCheck),
      workerCount_(std::max<uint32_t>(workers, 1)),
      jobOpen_(jobOpen) {
  // Room for every thread first: a started thread is never left outside the list, unjoined.
  threads_.reserve(workers);
  for (uint32_t i = 0; i < workers; ++i) {
    try {
      const std::string task = "the thread of worker " + std::to_string(i + 1) + " of " + std::to_string(workers);
      threads_.push_back(vexa::win::startThread(task, [this, i] {
        try {
          Serve(i);
        } catch (const std::exception&) {
          // A worker that fails (out of memory or of system resources) leaves the job, its process shut down on
          // the way out, rather than ending the master's process with every other worker's host in it.
        }
        std::lock_guard guard(runnersLock_);
        ++endedThreads_;
        threadEnded_.notify_all();
      }));
    } catch (const std::system_error&) {
      // Out of threads: the workers started so far would serve a job the caller gives up on.
      StopAll();
      throw;
    }
  }
}

LocalWorkerManager::~LocalWorkerManager() { StopAll(); }

void LocalWorkerManager::StopAll() {
  RequestStop();
  ReleaseShutDowns();
  {
    std::unique_lock guard(runnersLock_);
    // Whatever a stuck worker process waits in, ending it ends its thread's wait for it. Side by side: each is
    // given a while to end of itself first. A worker that was still starting its process then (a start held up,
    // or started again) has it ended as soon as it is there: the ends are repeated until every thread has ended.
    const auto allEnded = [this] { return endedThreads_ == threads_.size(); };
    for (auto limit = stopLimit_; !threadEnded_.wait_for(guard, limit, allEnded); limit = kEndRepeat) {
      std::vector<std::thread> ending;
      for (PieceRunner* runner : runners_) {
        try {
          ending.push_back(vexa::win::startThread("the end of a worker's process", [runner] { runner->EndProcess(); }));
        } catch (const std::system_error&) {
          runner->EndProcess();  // no thread left: one after the other
        }
      }
      for (std::thread& thread : ending) thread.join();
    }
  }
  for (auto& thread : threads_) thread.join();
}

void LocalWorkerManager::JobOpened() {
  std::lock_guard guard(runnersLock_);
  jobOpen_ = true;
  jobOpenedOrStop_.notify_all();
}

void LocalWorkerManager::RequestStop() {
  stop_ = true;
  std::lock_guard guard(runnersLock_);
  for (PieceRunner* runner : runners_) runner->RequestStop();
  jobOpenedOrStop_.notify_all();
}

void LocalWorkerManager::HoldShutDowns() {
  std::lock_guard guard(runnersLock_);
  shutDownsHeld_ = true;
}

void LocalWorkerManager::ReleaseShutDowns() {
  std::lock_guard guard(runnersLock_);
  shutDownsHeld_ = false;
  shutDownsReleased_.notify_all();
}

void LocalWorkerManager::WaitUntilShutDownsReleased() {
  std::unique_lock guard(runnersLock_);
  shutDownsReleased_.wait(guard, [this] { return !shutDownsHeld_; });
}

std::string LocalWorkerManager::DisplayName(uint32_t processorIndex) {
  return GetComputerNameText() + ", CPU " + std::to_string(processorIndex + 1);
}

std::string ProcessorClaimName(int32_t jobId, uint32_t processorIndex) {
  return "VexaAccelerator: worker of JobId " + std::to_string(jobId) + ", CPU " + std::to_string(processorIndex);
}

std::unique_ptr<WorkerLink> LocalWorkerManager::Join(uint32_t processorIndex, std::chrono::milliseconds& check) {
  {
    std::unique_lock guard(runnersLock_);
    jobOpenedOrStop_.wait(guard, [this] { return jobOpen_ || stop_; });
    if (stop_) return nullptr;
  }
  uint32_t slave = 0;
  std::string error;
  std::unique_ptr<WorkerLink> link = ConnectToJob(jobId_, DisplayName(processorIndex), &slave, error);
  if (!link && !jobFolder_.empty()) {
    // No socket of the job here (its master runs on another machine): register through the job's folder.
    slave = ClaimSlaveNumber(jobFolder_, DisplayName(processorIndex));
    if (slave != 0) link = std::make_unique<MessageFileLink>(jobFolder_, slave, MessageFileLink::Side::Worker);
    check = fileMessageCheck_;
  }
  return link;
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
  const auto runner = factory_(processorIndex);
  {
    std::lock_guard guard(runnersLock_);
    if (stop_) return;
    runners_.push_back(runner.get());
  }
  // Listed from here on, so that a process stuck in its start or its pieces is ended by force; it shuts down
  // while still listed.
  struct Retire {
    LocalWorkerManager& manager;
    PieceRunner& runner;
    ~Retire() {
      manager.WaitUntilShutDownsReleased();
      runner.ShutDown();
      std::lock_guard guard(manager.runnersLock_);
      std::erase(manager.runners_, &runner);
    }
  } retire{*this, *runner};
  // The worker joins the job as soon as it opens, while its process starts (ahead of the job's opening when
  // the master made the job first), and takes the master's messages from then on.
  struct Joined {
    std::unique_ptr<WorkerLink> link;
    std::unique_ptr<Inbox> inbox;  // ended before the link it reads
  };
  auto check = messageCheck_;
  std::packaged_task<Joined()> join([this, processorIndex, &check] {
    Joined joined{Join(processorIndex, check), nullptr};
    if (joined.link) joined.inbox = std::make_unique<Inbox>(*joined.link, stop_, check);
    return joined;
  });
  std::future<Joined> joining = join.get_future();
  std::thread joiner = vexa::win::startThread(
      "the thread that registers worker " + std::to_string(processorIndex + 1) + " with its job", [&join] { join(); });
  struct JoinAtEnd {
    std::thread& thread;
    ~JoinAtEnd() { thread.join(); }
  } joinAtEnd{joiner};
  runner->Prepare();
  const Joined joined = joining.get();
  if (!joined.link) return;
  ++registered_;
  ServeJob(*joined.link, *joined.inbox, *runner, stop_, check);
  // What the pieces left in this process's heaps is given back: in the master's process the run's results are
  // read next, while its worker hosts' shut-down is held.
  runner->LetGoOfPieces();
  malloc_trim(0);
}

}  // namespace kestra
