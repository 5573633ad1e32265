#include "piece_schedule.h"

#include <algorithm>

namespace kestra {
namespace {

// Each piece costs a hand-over (a message each way and a call into the worker's spreadsheet): with 25 pieces
// per worker it stays a few per cent of a piece on realistic books, and the last pieces still end together.
// The samples do not depend on it: they are drawn by overall iteration.
constexpr int32_t kPiecesPerWorker = 25;

}  // namespace

PieceOfSimSchedule::PieceOfSimSchedule(int32_t total, int32_t workers, bool accelerated) : total_(total) {
  std::lock_guard guard(lock_);
  // Without a total there is still one (empty) piece, so that the piece size stays valid.
  pieceSize_ = accelerated ? std::max(total / (std::max(workers, 1) * kPiecesPerWorker), 1) : std::max(total, 1);
  pieceCount_ = (total + pieceSize_ - 1) / pieceSize_;
  pieceState_.assign(std::max(pieceCount_, 1), 0);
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
  *first = best * pieceSize_;
  *end = std::min(*first + pieceSize_, total_);
  if (pieceState_[best] < kDone - 1) ++pieceState_[best];
  return true;
}

bool PieceOfSimSchedule::MarkPieceDone(int32_t first, int32_t) {
  std::lock_guard guard(lock_);
  const int32_t piece = first / pieceSize_;
  if (piece < 0 || piece >= pieceCount_) return false;
  const bool newlyDone = pieceState_[piece] != kDone;
  if (newlyDone) iterationsDone_ += piece == pieceCount_ - 1 ? total_ - piece * pieceSize_ : pieceSize_;
  pieceState_[piece] = kDone;
  return newlyDone;
}

int32_t PieceOfSimSchedule::CountLeadingDoneIterations() {
  std::lock_guard guard(lock_);
  int32_t piece = 0;
  while (piece < pieceCount_ && pieceState_[piece] == kDone) ++piece;
  return std::min(total_, pieceSize_ * piece);
}

bool PieceOfSimSchedule::IsPieceDone(int32_t iteration) {
  std::lock_guard guard(lock_);
  const int32_t piece = iteration / pieceSize_;
  return piece >= 0 && piece < pieceCount_ && pieceState_[piece] == kDone;
}

int32_t PieceOfSimSchedule::IterationsDone() {
  std::lock_guard guard(lock_);
  return iterationsDone_;
}

}  // namespace kestra
