// A worker's side of a job: it answers the master's set-up and pieces through a runner (a worker
// spreadsheet in the add-in) until it is told to stop or the master goes away.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "accelerator_messages.h"
#include "job_transport.h"

namespace kestra {

class PieceRunner {
 public:
  virtual ~PieceRunner() = default;
  // Starts what the worker needs before any job's set-up (its process), so that the set-up has less to do;
  // a failure is told by the set-up that follows.
  virtual void Prepare() {}
  // Makes the worker ready for the job's run; error code 0 when it is.
  virtual SetupAnswer SetUp(const JobSetupRecord& record) = 0;
  // Runs one piece and answers with its results (or an error code and no values). It may take the piece's
  // numbers (leaving `piece.inputs` empty) as soon as it has no more need of them.
  virtual PieceResult RunPiece(PieceMessage& piece) = 0;
  // Asks a piece that is running to halt; called from another thread.
  virtual void RequestStop() {}
  // Lets go of what it keeps from piece to piece: the job's pieces are over, and the process it serves in may
  // need the memory for the run's results before the worker shuts down.
  virtual void LetGoOfPieces() {}
  // Ends the worker's work and its process at the end of the job, within a bounded time.
  virtual void ShutDown() {}
  // Ends the worker's process by its id: it did not stop in time (slow, stuck, or stopped by a signal). Asked
  // first, so that one only slow ends through its own end; by force when it does not. Called from another thread,
  // also while ShutDown runs.
  virtual void EndProcess() {}
};

enum class ServeEnd { Stopped, MasterGone };

// The master's messages, taken off the link by a thread of their own as they come, from the moment the worker has
// joined. The master hands a worker its set-up and first piece while the worker's process may still be starting,
// and queues a worker's next piece while the worker computes one; a piece's random numbers are more than a socket
// holds: were they read only when the worker is ready for them, the master's job thread would wait in that send,
// with every other worker's answer and next piece, and give the worker up when the send's limit passed.
class Inbox {
 public:
  Inbox(WorkerLink& link, const std::atomic<bool>& stop, std::chrono::milliseconds check);
  ~Inbox();
  Inbox(const Inbox&) = delete;
  Inbox& operator=(const Inbox&) = delete;

  // The next message, waiting at most `wait`; Closed once the link has closed and every message is taken.
  // No message's memory is kept for a later one: a worker holds a piece's numbers only while the piece is on its
  // way, and what the master's process holds of them (its own workers' threads) is given back with the run.
  LinkStatus Take(AcceleratorMessage& message, std::chrono::milliseconds wait);

 private:
  void Read();

  WorkerLink& link_;
  const std::atomic<bool>& stop_;
  const std::chrono::milliseconds check_;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::deque<AcceleratorMessage> messages_;
  bool closed_ = false;
  std::atomic<bool> done_{false};
  std::thread reader_;
};

// Serves the master's messages that `inbox` takes off `link`, looking for one every `check`, until `stop` is set
// or the link closes.
ServeEnd ServeJob(WorkerLink& link, Inbox& inbox, PieceRunner& runner, const std::atomic<bool>& stop,
                  std::chrono::milliseconds check);

// Asks a worker process to end with `attempt` up to `attempts` times within `limit`; a worker that has not
// ended by then is ended by `end`. True when `attempt` succeeded.
bool ShutDownWithin(const std::function<bool()>& attempt, const std::function<void()>& end, int attempts,
                    std::chrono::milliseconds limit);

}  // namespace kestra
