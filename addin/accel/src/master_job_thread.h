// The master's side of an accelerated run on a thread of its own: it opens the job for workers, tells
// set-up when workers may join, then hands the schedule's pieces to them and stores their results while
// the spreadsheet's own thread may run pieces of the same schedule.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "accelerator_messages.h"
#include "master_job.h"

namespace kestra {

class PieceOfSimSchedule;

class MasterJobThread {
 public:
  // Starts the thread for job `jobId`; `setup` goes to every worker before its first piece. With a
  // `jobFolder`, workers that cannot reach the job's socket (other machines) register through it, looked for
  // every `workerCheck`.
  MasterJobThread(int32_t jobId, const JobSetupRecord& setup, PieceOfSimSchedule& schedule, PieceStore& store,
                  std::string jobFolder = {}, std::chrono::milliseconds workerCheck = std::chrono::milliseconds(1000));
  // Stops the thread and waits for it; the workers see their master go and end.
  ~MasterJobThread();
  MasterJobThread(const MasterJobThread&) = delete;
  MasterJobThread& operator=(const MasterJobThread&) = delete;

  // Waits at most `limit` until the job is open to workers; false (with the reason in `error`) when it
  // could not be opened or did not open in time.
  bool WaitUntilReady(std::chrono::milliseconds limit, std::string& error);
  // Asks the thread to stop handing out pieces; a piece it is sending to a worker that reads nothing is given up
  // at once.
  void RequestStop();
  // Waits at most `limit` until every iteration of the schedule is done; true when it is.
  bool WaitUntilDone(std::chrono::milliseconds limit);
  // Waits at most `limit` until the thread has ended, its job closed; true when it has.
  bool WaitUntilEnded(std::chrono::milliseconds limit);
  // The workers that registered with the job so far.
  size_t WorkerCount();
  // The iterations the master spreadsheet has simulated itself, shown with the workers' in the job's
  // statistics; -1 while it takes no part.
  void SetMasterIterations(int32_t iterations) { masterIterations_ = iterations; }

 private:
  void Serve(JobSetupRecord setup);

  int32_t jobId_;
  std::string jobFolder_;
  std::chrono::milliseconds workerCheck_;
  PieceOfSimSchedule& schedule_;
  PieceStore& store_;
  std::atomic<bool> stop_{false};
  std::atomic<int32_t> masterIterations_{-1};
  std::mutex lock_;
  std::condition_variable changed_;
  bool ready_ = false;
  bool finished_ = false;
  bool ended_ = false;
  std::string error_;
  size_t workerCount_ = 0;
  JobListener* listener_ = nullptr;  // the job's while the thread serves it, under lock_
  std::thread thread_;
};

}  // namespace kestra
