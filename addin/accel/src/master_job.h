// One accelerated run seen from the master: the workers registered with its job, their states, the set-up
// every worker must acknowledge, and the passes that hand pieces of the schedule to waiting workers and
// store the results they send back.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <kestra/job_statistics.h>
#include "accelerator_messages.h"
#include "job_transport.h"

namespace kestra {

class PieceOfSimSchedule;

enum class WorkerState : int16_t { NotSetUp = 0, SettingUp = 1, Waiting = 2, Simulating = 3, Halted = kWorkerHalted };

struct WorkerRecord {
  uint32_t slaveNumber = 0;
  WorkerState state = WorkerState::NotSetUp;
  int32_t errorCode = 0;
  std::string stateText;
  std::string name;
  uint32_t iterationsDone = 0;
  uint32_t setupsAcknowledged = 0;
  // The piece handed to this worker and not yet answered (first == end: none).
  uint32_t pieceFirst = 0;
  uint32_t pieceEnd = 0;
  // The piece queued behind it, which the worker takes up as soon as it has answered the one before, without
  // waiting for the master (first == end: none).
  uint32_t aheadFirst = 0;
  uint32_t aheadEnd = 0;
  std::unique_ptr<WorkerLink> link;
  bool failureTold = false;  // a piece it could not run was told on standard error
};

// Where the master takes a piece's input random numbers and stores its results: the engine in the add-in.
class PieceStore {
 public:
  virtual ~PieceStore() = default;
  virtual uint32_t InputCount() const = 0;
  virtual uint32_t OutputCount() const = 0;
  // The inputs whose samples the run keeps: a piece's input values are of these (none when it keeps none).
  virtual uint32_t SavedInputCount() const = 0;
  // The random numbers of [first, end): (end - first) x inputs 4-byte values, iteration by iteration, into
  // `bytes` (resized to them; its memory is reused when it has room).
  virtual int16_t InputsFor(int32_t first, int32_t end, std::vector<uint8_t>& bytes) = 0;
  // Stores a piece's values; `inputs` is empty when the run keeps no input samples. The values are the
  // caller's scratch: the store may hand them on as they are, without a copy of its own. 0 or the store's status.
  virtual int16_t StoreResults(int32_t first, int32_t end, std::span<float> outputs, std::span<float> inputs) = 0;
  virtual void FreeInputs(int32_t first, int32_t end) = 0;
};

class MasterJob {
 public:
  MasterJob(int32_t jobId, std::unique_ptr<JobListener> listener);

  int32_t JobId() const { return jobId_; }
  const std::vector<WorkerRecord>& Workers() const { return workers_; }
  void QueueSetupMessage(const AcceleratorMessage& message) { setupMessages_.push_back(message); }
  void SetAcceptingWorkers(bool accepting) { accepting_ = accepting; }
  // Processes that asked to join and were refused (another user or another namespace).
  int RefusedPeers() const { return listener_ ? listener_->RefusedPeers() : 0; }
  // Also registers workers through the job's folder ("<slave>.SLV"; they talk through message files and
  // leave with "<slave>.STP"), looking for new and leaving ones every `workerCheck`.
  void AcceptWorkersByFile(std::string jobFolder, std::chrono::milliseconds workerCheck);

  // The iterations the master has simulated itself + 1; -1 while it takes no part in the run.
  void SetMasterIterations(int32_t iterations) { masterIterations_ = iterations; }
  // Writes the job statistics block: the master when it takes part, then every worker.
  void PublishStatistics();

  // Registers the workers that ask now.
  void AcceptWorkers();
  // Drops workers whose end has closed; their pieces stay not done, for the master to run again.
  void CheckWorkers();
  // Hands a piece to every waiting worker and takes every answer that has come; waits at most `wait` for one.
  void DispatchPass(PieceOfSimSchedule& schedule, PieceStore& store, std::chrono::milliseconds wait);
  // Runs passes until every iteration is done, `stop` is set or `limit` has passed; true when done.
  bool RunUntilDone(PieceOfSimSchedule& schedule, PieceStore& store, const std::atomic<bool>& stop,
                    std::chrono::milliseconds limit);

 private:
  WorkerRecord* FindWaitingWorker();
  bool SendToWorker(WorkerRecord& worker, const AcceleratorMessage& message);
  // Takes one message of a worker that owes one, looking from `next` on; the worker, or null when none has come.
  WorkerRecord* PollWorkers(AcceleratorMessage& message, size_t& next);
  // Waits at most `wait` until a worker that owes an answer may have sent it.
  void WaitForAnswers(std::chrono::milliseconds wait);
  void TakeResult(WorkerRecord& worker, const AcceleratorMessage& message, PieceOfSimSchedule& schedule,
                  PieceStore& store);
  void TakeSetupAnswer(WorkerRecord& worker, const AcceleratorMessage& message);
  // Hands the next piece to a waiting worker, or queues it behind the piece a simulating worker computes or
  // the set-up a worker works through; false when there is none or it could not be sent.
  bool FeedWorker(WorkerRecord& worker, PieceOfSimSchedule& schedule, PieceStore& store);
  // Whether the worker has room for a piece queued behind the one it computes or behind its set-up.
  bool TakesPieceAhead(const WorkerRecord& worker, PieceOfSimSchedule& schedule) const;
  // The next piece for a worker: one a dropped or failing worker left, else one never handed out.
  bool NextPiece(PieceOfSimSchedule& schedule, int32_t* first, int32_t* end);
  // Puts the worker's outstanding pieces back for another worker: the one it computes and, with `ahead`, the
  // one queued behind it.
  void Orphan(WorkerRecord& worker, bool ahead = true);
  void AcceptSlaveFiles();

  int32_t jobId_;
  std::unique_ptr<JobListener> listener_;
  std::vector<WorkerRecord> workers_;
  std::vector<AcceleratorMessage> setupMessages_;
  bool accepting_ = true;
  uint32_t nextSlaveNumber_ = 0;
  int32_t masterIterations_ = -1;
  JobStatisticsBlock statistics_{jobId_};
  struct Piece {
    int32_t first, end;
  };
  std::vector<Piece> orphanedPieces_;
  // Reused from piece to piece, so that the job's thread does not allocate and clear large buffers for each.
  PieceMessage piece_;
  AcceleratorMessage pieceMessage_, answer_;
  PieceResult result_;
  std::vector<float> outputs_, inputs_;
  std::string jobFolder_;  // empty: workers register through the socket only
  std::chrono::milliseconds workerCheck_{1000};
  std::chrono::steady_clock::time_point lastSlaveScan_{}, lastStopCheck_{};
};

}  // namespace kestra
