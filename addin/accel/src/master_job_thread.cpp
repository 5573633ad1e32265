/*
 * Serves one job on a background thread: Serve opens the listener, queues the set-up, then
 * alternates between accepting workers and short dispatch passes until the schedule is done or a
 * stop is asked for. Other threads follow it through flags guarded by lock_ and signalled through
 * changed_: ready_ once workers can join, finished_ once serving is over, ended_ once the job
 * object is gone too. The schedule and the store are held by reference and must outlive the
 * thread.
 */
#include "master_job_thread.h"

#include <vexa/win/threads.h>

#include "job_transport.h"
#include "piece_schedule.h"

namespace kestra {

using std::chrono::milliseconds;

// thread_ is the last member declared, so everything Serve uses is constructed before the thread
// starts. The set-up is captured by value because the caller's object need not live that long.
MasterJobThread::MasterJobThread(int32_t jobId, const JobSetupRecord& setup, PieceOfSimSchedule& schedule,
                                 PieceStore& store, std::string jobFolder, milliseconds workerCheck)
    : jobId_(jobId),
      jobFolder_(std::move(jobFolder)),
      workerCheck_(workerCheck),
      schedule_(schedule),
      store_(store),
      thread_(vexa::win::startThread("the job's thread", [this, setup] {
        Serve(setup);
        std::lock_guard guard(lock_);
        ended_ = true;
        changed_.notify_all();
      })) {}

MasterJobThread::~MasterJobThread() {
  RequestStop();
  if (thread_.joinable()) thread_.join();
}

// Before Serve has published the listener there is no link to cut; stop_ alone then keeps the loop
// from starting a pass.
void MasterJobThread::RequestStop() {
  stop_ = true;
  std::lock_guard guard(lock_);
  if (listener_) listener_->CutLinks();
}

void MasterJobThread::Serve(JobSetupRecord setup) {
  std::string error;
  auto listener = ListenForJob(jobId_, error);
  // Without a socket, workers can still register through the job's folder.
  if (!listener && jobFolder_.empty()) {
    std::lock_guard guard(lock_);
    error_ = error.empty() ? "the job could not be opened to workers" : error;
    finished_ = true;
    changed_.notify_all();
    return;
  }
  {
    std::lock_guard guard(lock_);
    listener_ = listener.get();
  }
  MasterJob job(jobId_, std::move(listener));
  // Let go of before the job, which owns the listener.
  struct Unpublished {
    MasterJobThread& thread;
    ~Unpublished() {
      std::lock_guard guard(thread.lock_);
      thread.listener_ = nullptr;
    }
  } unpublished{*this};
  job.QueueSetupMessage(PackSetup(setup));
  if (!jobFolder_.empty()) job.AcceptWorkersByFile(jobFolder_, workerCheck_);
  {
    std::lock_guard guard(lock_);
    ready_ = true;
    changed_.notify_all();
  }
  // Short passes, so that a stop request and new workers are seen promptly.
  while (!stop_ && schedule_.IterationsDone() < schedule_.Total()) {
    job.AcceptWorkers();
    job.SetMasterIterations(masterIterations_);
    job.DispatchPass(schedule_, store_, milliseconds(10));
    std::lock_guard guard(lock_);
    workerCount_ = job.Workers().size();
  }
  // Declared after `unpublished`, so this lock is released before that destructor takes the same
  // non-recursive mutex.
  std::lock_guard guard(lock_);
  finished_ = true;
  changed_.notify_all();
}

bool MasterJobThread::WaitUntilReady(milliseconds limit, std::string& error) {
  std::unique_lock guard(lock_);
  changed_.wait_for(guard, limit, [this] { return ready_ || finished_; });
  if (ready_) return true;
  error = finished_ ? error_ : "the job did not open to workers in time";
  return false;
}

// A stop or a failed opening also sets finished_, so the answer comes from the schedule's count.
bool MasterJobThread::WaitUntilDone(milliseconds limit) {
  std::unique_lock guard(lock_);
  changed_.wait_for(guard, limit, [this] { return finished_; });
  return schedule_.IterationsDone() >= schedule_.Total();
}

bool MasterJobThread::WaitUntilEnded(milliseconds limit) {
  std::unique_lock guard(lock_);
  return changed_.wait_for(guard, limit, [this] { return ended_; });
}

size_t MasterJobThread::WorkerCount() {
  std::lock_guard guard(lock_);
  return workerCount_;
}

}  // namespace kestra
