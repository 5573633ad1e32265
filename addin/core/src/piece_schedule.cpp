#include "piece_schedule.h"

#include <algorithm>
#include <limits>

namespace kestra {
namespace {

// Each piece costs a hand-over (a message each way and a call into the worker's spreadsheet), 2-8 ms on a busy
// machine of eight processors: with 10 pieces per worker it stays under 5 % of a piece on realistic books. The samples
// do not depend on it: they are drawn by overall iteration.
constexpr int32_t kPiecesPerWorker = 10;

// A piece's input random numbers and its results are held several times on their way between the master and a
// worker (the master's table and message, the worker's message, inputs block and results), and a worker holds two
// pieces at a time (the one it computes and the one queued behind it). A piece of each runner weighs at most this,
// so that the pieces in flight stay within a few times as much whatever the model's inputs and outputs: a million
// iterations of a hundred inputs are 400 MB of numbers, ten times the run's results store. Pieces of several
// hundred iterations still cost their hand-over little against their iterations.
constexpr int64_t kRunnersPieceBytes = int64_t{3} << 20;
// Below this a piece's hand-over would weigh against its iterations.
constexpr int32_t kSmallestBoundedPiece = 256;

// Near the end of a run spread over several workers the pieces get smaller, so that the workers, each busy
// with the last piece it took, end at about the same time: a piece is then at most one worker's share of half
// the iterations not yet handed out, and at least a quarter of a full piece, whose hand-over still costs little.
constexpr int32_t kSmallestPieceDivisor = 4;

}  // namespace

int32_t NextConvergenceTest(int32_t after, int32_t frequency, int32_t iterationsPerSimulation) {
  constexpr int32_t kNone = std::numeric_limits<int32_t>::max();
  if (frequency <= 0 || frequency > iterationsPerSimulation || after < 0) return kNone;
  const int64_t simulation = after / iterationsPerSimulation;
  const int64_t next = (after % iterationsPerSimulation / frequency + 1) * int64_t{frequency};
  const int64_t test = next <= iterationsPerSimulation ? simulation * iterationsPerSimulation + next
                                                       : (simulation + 1) * iterationsPerSimulation + frequency;
  return test <= kNone ? static_cast<int32_t>(test) : kNone;
}

PieceOfSimSchedule::PieceOfSimSchedule(int32_t total, int32_t workers, bool accelerated, int64_t iterationBytes)
    : total_(total) {
  std::lock_guard guard(lock_);
  const int32_t runners = std::max(workers, 1);
  // Without a total there is still one (empty) piece, so that the piece size stays valid.
  pieceSize_ = accelerated ? std::max(total / (runners * kPiecesPerWorker), 1) : std::max(total, 1);
  if (accelerated && iterationBytes > 0) {
    const int64_t bounded = std::max<int64_t>(kRunnersPieceBytes / (iterationBytes * runners), kSmallestBoundedPiece);
    pieceSize_ = static_cast<int32_t>(std::min<int64_t>(pieceSize_, bounded));
  }
  const bool tapered = accelerated && runners > 1;
  const int32_t smallest = std::max(pieceSize_ / kSmallestPieceDivisor, 1);
  for (int32_t first = 0; first < total;) {
    pieceFirst_.push_back(first);
    const int64_t left = static_cast<int64_t>(total) - first;
    int32_t size = pieceSize_;
    if (tapered)
      size = static_cast<int32_t>(std::clamp<int64_t>((left + 2 * runners - 1) / (2 * runners), smallest, size));
    first += static_cast<int32_t>(std::min<int64_t>(size, left));
  }
  pieceCount_ = static_cast<int32_t>(pieceFirst_.size());
  pieceFirst_.push_back(total);
  pieceState_.assign(std::max(pieceCount_, 1), 0);
  ranTo_.assign(pieceFirst_.begin(), pieceFirst_.end() - 1);
}

int32_t PieceOfSimSchedule::PieceHolding(int32_t iteration) const {
  const auto after = std::upper_bound(pieceFirst_.begin(), pieceFirst_.end(), iteration);
  const auto piece = static_cast<int32_t>(after - pieceFirst_.begin()) - 1;
  return piece < pieceCount_ ? piece : -1;
}

bool PieceOfSimSchedule::TakeNextPiece(bool reissue, int32_t* first, int32_t* end) {
  std::lock_guard guard(lock_);
  int32_t best = -1;
  for (int32_t i = 0; i < pieceCount_; ++i) {
    const uint8_t state = pieceState_[i];
    if (state == kDone || (!reissue && state != 0)) continue;
    if (best < 0 || state < pieceState_[best]) best = i;
    if (state == 0) break;
  }
  if (best < 0) return false;
  *first = pieceFirst_[best];
  *end = pieceFirst_[best + 1];
  if (pieceState_[best] < kDone - 1) ++pieceState_[best];
  return true;
}

bool PieceOfSimSchedule::MarkPieceDone(int32_t first, int32_t end) {
  std::lock_guard guard(lock_);
  const int32_t piece = PieceHolding(first);
  if (piece < 0 || pieceState_[piece] == kDone) return false;
  if (end < pieceFirst_[piece + 1]) {
    if (first == pieceFirst_[piece]) ranTo_[piece] = std::max(ranTo_[piece], end);
    return false;
  }
  iterationsDone_ += pieceFirst_[piece + 1] - pieceFirst_[piece];
  pieceState_[piece] = kDone;
  return true;
}

int32_t PieceOfSimSchedule::CountLeadingDoneIterations() {
  std::lock_guard guard(lock_);
  int32_t piece = 0;
  while (piece < pieceCount_ && pieceState_[piece] == kDone) ++piece;
  return piece < pieceCount_ ? ranTo_[piece] : pieceFirst_[piece];
}

bool PieceOfSimSchedule::IsPieceDone(int32_t iteration) {
  std::lock_guard guard(lock_);
  const int32_t piece = PieceHolding(iteration);
  return piece >= 0 && pieceState_[piece] == kDone;
}

int32_t PieceOfSimSchedule::IterationsDone() {
  std::lock_guard guard(lock_);
  return iterationsDone_;
}

}  // namespace kestra
