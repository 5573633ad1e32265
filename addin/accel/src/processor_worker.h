// A worker's side of a job: it answers the master's set-up and pieces through a runner (a worker
// spreadsheet in the add-in) until it is told to stop or the master goes away.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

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

// Serves the master's messages, looking for one every `check`, until `stop` is set or the link closes.
ServeEnd ServeJob(WorkerLink& link, PieceRunner& runner, const std::atomic<bool>& stop,
                  std::chrono::milliseconds check);

// Asks a worker process to end with `attempt` up to `attempts` times within `limit`; a worker that has not
// ended by then is ended by `end`. True when `attempt` succeeded.
bool ShutDownWithin(const std::function<bool()>& attempt, const std::function<void()>& end, int attempts,
                    std::chrono::milliseconds limit);

}  // namespace kestra
