// The pieces a run's iterations are handed out in: one piece for a run on this spreadsheet alone, about
// ten per worker when the run is spread over accelerator workers, the last ones smaller.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace kestra {

// The iterations of the run done (counted over all simulations) at the first convergence test after `after`:
// a test falls where the iterations of a simulation so far are a multiple of `frequency`. INT32_MAX when no
// test falls (a frequency of 0, or above the iterations of a simulation).
int32_t NextConvergenceTest(int32_t after, int32_t frequency, int32_t iterationsPerSimulation);

class PieceOfSimSchedule {
 public:
  // `total` iterations (all simulations); `workers` when the run is accelerated, else the run is one piece.
  // `iterationBytes`, the input random numbers and results of one iteration in bytes, bounds the pieces of an
  // accelerated run (0: no bound).
  PieceOfSimSchedule(int32_t total, int32_t workers, bool accelerated, int64_t iterationBytes = 0);

  // The least handed-out piece not done (with `reissue`) or never handed out (without); false when none.
  bool TakeNextPiece(bool reissue, int32_t* first, int32_t* end);
  // Marks the piece holding `first` done when [first, end) runs to the piece's end; true when it was not done
  // before. A piece cut short (a stop within it) stays open: the iterations it ran from its first count among
  // the leading ones only.
  bool MarkPieceDone(int32_t first, int32_t end);
  // Iterations finished without a gap from the start, with those a piece cut short ran from its first.
  int32_t CountLeadingDoneIterations();
  bool IsPieceDone(int32_t iteration);
  int32_t IterationsDone();
  int32_t Total() const { return total_; }
  // The iterations of a full piece; the last pieces of a run spread over several workers are smaller.
  int32_t PieceSize() const { return pieceSize_; }
  int32_t PieceCount() const { return pieceCount_; }

 private:
  // The index of the piece holding `iteration`, or -1.
  int32_t PieceHolding(int32_t iteration) const;

  static constexpr uint8_t kDone = 255;
  std::mutex lock_;
  int32_t total_;
  std::vector<uint8_t> pieceState_;
  std::vector<int32_t> pieceFirst_;  // each piece's first iteration, then the total
  std::vector<int32_t> ranTo_;       // each piece cut short: the end of the iterations it ran (its first: none)
  int32_t iterationsDone_ = 0;
  int32_t pieceSize_;
  int32_t pieceCount_;
};

}  // namespace kestra
