// The master's worker registry and piece dispatch.
#include "master_job.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "directory_files.h"
#include "message_files.h"
#include "piece_schedule.h"
#include "slave_files.h"
#include "vxk/value_markers.h"

namespace kestra {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kPollStep{1};

// A worker's value that no output or input can take (not a number other than the error marker, or infinite)
// counts as an error of its iteration, as the engine stores one of its own.
void CountImpossibleValuesAsErrors(std::span<float> values) {
  for (float& value : values)
    if (!vxk::isErrorValue(value) && !vxk::isStorableValue(value)) value = vxk::kErrorFloat;
}

}  // namespace

MasterJob::MasterJob(int32_t jobId, std::unique_ptr<JobListener> listener)
    : jobId_(jobId), listener_(std::move(listener)) {}

void MasterJob::AcceptWorkersByFile(std::string jobFolder, milliseconds workerCheck) {
  jobFolder_ = std::move(jobFolder);
  workerCheck_ = workerCheck;
}

void MasterJob::AcceptWorkers() {
  if (!accepting_) return;
  while (listener_) {
    auto registered = listener_->Accept(nextSlaveNumber_, milliseconds(0));
    if (!registered) break;
    WorkerRecord worker;
    worker.slaveNumber = nextSlaveNumber_++;
    worker.name = registered->name;
    worker.link = std::move(registered->link);
    workers_.push_back(std::move(worker));
  }
  if (!jobFolder_.empty() && Clock::now() - lastSlaveScan_ >= workerCheck_) {
    AcceptSlaveFiles();
    lastSlaveScan_ = Clock::now();
  }
}

void MasterJob::AcceptSlaveFiles() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(jobFolder_, error)) {
    const std::optional<uint32_t> slave = NumberedName(entry.path().filename().string(), ".SLV");
    if (!slave || *slave == 0) continue;
    // A number the master knows already stays untouched.
    if (std::any_of(workers_.begin(), workers_.end(), [&](const WorkerRecord& w) { return w.slaveNumber == *slave; }))
      continue;
    const std::optional<std::string> name = ReadSlaveFile(entry.path().string());
    if (!name) continue;  // refused
    WorkerRecord worker;
    worker.slaveNumber = *slave;
    worker.name = name->empty() ? "Unknown" : *name;
    worker.link = std::make_unique<MessageFileLink>(jobFolder_, *slave, MessageFileLink::Side::Master);
    workers_.push_back(std::move(worker));
  }
}

void MasterJob::Orphan(WorkerRecord& worker, bool ahead) {
  if (ahead && worker.aheadFirst != worker.aheadEnd)
    orphanedPieces_.push_back({static_cast<int32_t>(worker.aheadFirst), static_cast<int32_t>(worker.aheadEnd)});
  if (worker.pieceFirst != worker.pieceEnd)
    orphanedPieces_.push_back({static_cast<int32_t>(worker.pieceFirst), static_cast<int32_t>(worker.pieceEnd)});
  worker.pieceFirst = worker.pieceEnd = 0;
  if (!ahead) return;
  worker.aheadFirst = worker.aheadEnd = 0;
}

void MasterJob::CheckWorkers() {
  // Workers that talk through files are looked for only every worker check.
  const bool fileTestDue = Clock::now() - lastStopCheck_ >= workerCheck_;
  if (fileTestDue) lastStopCheck_ = Clock::now();
  for (auto it = workers_.begin(); it != workers_.end();) {
    if ((it->link->UsesFiles() && !fileTestDue) || it->link->PeerAlive()) {
      ++it;
      continue;
    }
    // A worker that went away in the middle of a piece leaves it to the others.
    Orphan(*it);
    it = workers_.erase(it);
  }
}

bool MasterJob::SendToWorker(WorkerRecord& worker, const AcceleratorMessage& message) {
  const bool setUp = worker.state == WorkerState::NotSetUp;
  // A piece queued behind the one the worker computes, or behind the set-up it works through.
  const bool ahead = message.kind == MessageKind::Piece &&
                     (worker.state == WorkerState::Simulating || worker.state == WorkerState::SettingUp);
  if (!setUp && !ahead && worker.state != WorkerState::Waiting) return false;
  if (!worker.link->Send(message)) return false;
  if (setUp)
    worker.state = WorkerState::SettingUp;
  else if (worker.state == WorkerState::Waiting)
    worker.state = WorkerState::Simulating;
  return true;
}

WorkerRecord* MasterJob::FindWaitingWorker() {
  for (auto& worker : workers_)
    if (worker.state == WorkerState::Waiting) return &worker;
  for (auto& worker : workers_)
    if (worker.state == WorkerState::NotSetUp && worker.setupsAcknowledged < setupMessages_.size())
      SendToWorker(worker, setupMessages_[worker.setupsAcknowledged]);
  AcceptWorkers();
  return nullptr;
}

bool MasterJob::NextPiece(PieceOfSimSchedule& schedule, int32_t* first, int32_t* end) {
  while (!orphanedPieces_.empty()) {
    const Piece piece = orphanedPieces_.back();
    orphanedPieces_.pop_back();
    if (!schedule.IsPieceDone(piece.first)) {
      *first = piece.first;
      *end = piece.end;
      return true;
    }
  }
  return schedule.TakeNextPiece(false, first, end);
}

WorkerRecord* MasterJob::PollWorkers(AcceleratorMessage& message, size_t& next) {
  for (; next < workers_.size(); ++next) {
    WorkerRecord& worker = workers_[next];
    if (worker.state != WorkerState::SettingUp && worker.state != WorkerState::Simulating) continue;
    if (worker.link->Receive(message, milliseconds(0)) == LinkStatus::Message) return &workers_[next++];
  }
  return nullptr;
}

void MasterJob::WaitForAnswers(milliseconds wait) {
  std::vector<WorkerLink*> links;
  for (auto& worker : workers_)
    if (worker.state == WorkerState::SettingUp || worker.state == WorkerState::Simulating)
      links.push_back(worker.link.get());
  if (links.empty())
    std::this_thread::sleep_for(std::min(wait, kPollStep));
  else
    WaitForAnyLink(links, wait);
}

void MasterJob::TakeSetupAnswer(WorkerRecord& worker, const AcceleratorMessage& message) {
  SetupAnswer answer;
  if (!UnpackSetupAnswer(message, answer)) return;  // another kind is dropped
  worker.errorCode = answer.errorCode;
  worker.stateText = answer.text;
  if (answer.errorCode != 0) {
    worker.state = WorkerState::Halted;
    Orphan(worker);  // the piece it was handed with the set-up
    return;
  }
  ++worker.setupsAcknowledged;
  if (worker.setupsAcknowledged < setupMessages_.size())
    worker.state = WorkerState::NotSetUp;
  else
    worker.state = worker.pieceFirst != worker.pieceEnd ? WorkerState::Simulating : WorkerState::Waiting;
}

void MasterJob::TakeResult(WorkerRecord& worker, const AcceleratorMessage& message, PieceOfSimSchedule& schedule,
                           PieceStore& store) {
  PieceResult& result = result_;
  if (!UnpackPieceResult(message, result)) return;  // another kind is dropped; the piece stays out
  const uint64_t length = static_cast<uint64_t>(result.end) - result.first;
  const uint64_t outputBytes = length * store.OutputCount() * 4;
  const uint64_t inputBytes = length * store.SavedInputCount() * 4;
  // Only the piece this worker was sent, with exactly its values, may reach the results store; a piece the
  // worker could not run comes back with its status and no values.
  const bool fits =
      result.outputs.size() == outputBytes && (result.inputs.empty() || result.inputs.size() == inputBytes);
  const bool matches = worker.pieceFirst != worker.pieceEnd && result.first == worker.pieceFirst &&
                       result.end == worker.pieceEnd && (result.errorCode != 0 || fits);
  if (!matches) {
    worker.state = WorkerState::Halted;
    worker.stateText = "Sent results that do not fit its piece";
    // Said where the run's user reads it: the results come without this worker's answers.
    std::fprintf(stderr,
                 "VEXAAccelerator: worker %s sent results that do not fit the piece it was sent; it is dropped and "
                 "its pieces are run again by the others.\n",
                 worker.name.c_str());
    Orphan(worker);
    return;
  }
  // The piece queued behind this one is the worker's now; it simulates on unless none was queued.
  const auto TakeUpAhead = [&worker] {
    worker.pieceFirst = worker.aheadFirst;
    worker.pieceEnd = worker.aheadEnd;
    worker.aheadFirst = worker.aheadEnd = 0;
    worker.state = worker.pieceFirst != worker.pieceEnd ? WorkerState::Simulating : WorkerState::Waiting;
  };
  if (result.errorCode != 0) {
    // A piece the master stopped is no failure; a failure is said once per worker, whose pieces the others
    // then run.
    if (result.errorCode != kStatusPieceStopped && !worker.failureTold) {
      std::fprintf(stderr, "VEXAAccelerator: worker %s could not run a piece (status %d); it is run again.\n",
                   worker.name.c_str(), static_cast<int>(result.errorCode));
      worker.failureTold = true;
    }
    Orphan(worker, false);
    TakeUpAhead();
    return;
  }
  const auto first = static_cast<int32_t>(result.first), end = static_cast<int32_t>(result.end);
  TakeUpAhead();
  // The worker gets its next piece before this one is stored, so that it does not wait for the store.
  FeedWorker(worker, schedule, store);
  // A piece already done (by another worker or the master) is not stored twice.
  if (schedule.IsPieceDone(first)) return;
  outputs_.resize(result.outputs.size() / 4);
  inputs_.resize(result.inputs.size() / 4);
  std::memcpy(outputs_.data(), result.outputs.data(), result.outputs.size());
  std::memcpy(inputs_.data(), result.inputs.data(), result.inputs.size());
  CountImpossibleValuesAsErrors(outputs_);
  CountImpossibleValuesAsErrors(inputs_);
  if (store.StoreResults(first, end, outputs_, inputs_) != 0) {
    orphanedPieces_.push_back({first, end});
    return;
  }
  if (schedule.MarkPieceDone(first, end)) {
    store.FreeInputs(first, end);
    worker.iterationsDone += static_cast<uint32_t>(end - first);
  }
}

bool MasterJob::TakesPieceAhead(const WorkerRecord& worker, PieceOfSimSchedule& schedule) const {
  // Only a worker on the job's socket: a message file holds one message at a time.
  if (worker.link->UsesFiles()) return false;
  // A worker setting up gets its first piece behind its last set-up message: it starts it the moment it is
  // set up, instead of waiting for the master to make the piece's random numbers then.
  if (worker.state == WorkerState::SettingUp)
    return worker.pieceFirst == worker.pieceEnd && worker.setupsAcknowledged + 1 == setupMessages_.size();
  // Near the end of the run (the pieces getting smaller) nothing is queued, so that no worker holds two
  // pieces while others wait.
  return worker.state == WorkerState::Simulating && worker.aheadFirst == worker.aheadEnd &&
         worker.pieceEnd - worker.pieceFirst >= static_cast<uint32_t>(schedule.PieceSize());
}

bool MasterJob::FeedWorker(WorkerRecord& worker, PieceOfSimSchedule& schedule, PieceStore& store) {
  if (worker.state != WorkerState::Waiting && !TakesPieceAhead(worker, schedule)) return false;
  const bool ahead = worker.state == WorkerState::Simulating;
  int32_t first = 0, end = 0;
  if (!NextPiece(schedule, &first, &end)) return false;
  piece_.first = static_cast<uint32_t>(first);
  piece_.end = static_cast<uint32_t>(end);
  if (store.InputsFor(first, end, piece_.inputs) != 0) {
    orphanedPieces_.push_back({first, end});
    return false;
  }
  PackPiece(piece_, pieceMessage_);
  if (!SendToWorker(worker, pieceMessage_)) {
    orphanedPieces_.push_back({first, end});
    return false;
  }
  (ahead ? worker.aheadFirst : worker.pieceFirst) = piece_.first;
  (ahead ? worker.aheadEnd : worker.pieceEnd) = piece_.end;
  return true;
}

void MasterJob::DispatchPass(PieceOfSimSchedule& schedule, PieceStore& store, milliseconds wait) {
  CheckWorkers();
  while (WorkerRecord* worker = FindWaitingWorker())
    if (!FeedWorker(*worker, schedule, store)) break;
  for (auto& worker : workers_)
    if (TakesPieceAhead(worker, schedule)) FeedWorker(worker, schedule, store);
  WaitForAnswers(wait);
  size_t next = 0;
  while (WorkerRecord* from = PollWorkers(answer_, next)) {
    if (from->state == WorkerState::SettingUp)
      TakeSetupAnswer(*from, answer_);
    else
      TakeResult(*from, answer_, schedule, store);
  }
  PublishStatistics();
}

void MasterJob::PublishStatistics() {
  std::vector<uint8_t> entries;
  if (masterIterations_ != -1)
    AppendWorkerStatistics(entries, "Master Excel", 0, static_cast<int32_t>(WorkerState::Simulating),
                           static_cast<uint32_t>(masterIterations_), "");
  for (const auto& worker : workers_)
    AppendWorkerStatistics(entries, worker.name, worker.slaveNumber, static_cast<int32_t>(worker.state),
                           worker.iterationsDone, worker.stateText);
  statistics_.Publish(entries);
}

bool MasterJob::RunUntilDone(PieceOfSimSchedule& schedule, PieceStore& store, const std::atomic<bool>& stop,
                             milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!stop && schedule.IterationsDone() < schedule.Total() && Clock::now() < deadline)
    DispatchPass(schedule, store, milliseconds(10));
  return schedule.IterationsDone() >= schedule.Total();
}

}  // namespace kestra
