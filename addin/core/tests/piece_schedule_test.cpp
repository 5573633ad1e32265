// The schedule that hands out the pieces of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "piece_schedule.h"

namespace kestra {
namespace {

struct SizeCase {
  int32_t total;
  int32_t workers;
  bool accelerated;
  int32_t pieceSize;
  int32_t pieceCount;
  int64_t iterationBytes = 0;
};

// About ten pieces per worker; an accelerated run's pieces are also bounded by what their numbers and results
// weigh, one piece of each runner within 3 MB (a million iterations of a hundred inputs and ten outputs over
// nine runners: pieces of 794 iterations, not 11,111), down to 256 iterations.
TEST(PieceOfSimScheduleTest, PieceSizes) {
  const SizeCase cases[] = {
      {250, 1, true, 25, 10},
      {50, 1, true, 5, 10},
      {20, 1, true, 2, 10},
      {260, 1, true, 26, 10},
      {250, 1, false, 250, 1},
      {2000, 10, true, 20, 126},
      {0, 1, false, 1, 0},
      {1000000, 9, true, 794, 1284, 440},
      {1000000, 3, true, 2383, 428, 440},
      {1000000, 9, true, 11111, 115, 20},
      {1000000, 9, true, 256, 3931, 40000},
      {1000000, 1, false, 1000000, 1, 440},
  };
  for (const SizeCase& c : cases) {
    PieceOfSimSchedule schedule(c.total, c.workers, c.accelerated, c.iterationBytes);
    EXPECT_EQ(schedule.PieceSize(), c.pieceSize) << c.total << " " << c.iterationBytes;
    EXPECT_EQ(schedule.PieceCount(), c.pieceCount) << c.total << " " << c.iterationBytes;
  }
}

TEST(PieceOfSimScheduleTest, HandsOutEachPieceOnceThenReissuesTheLeastHandedOut) {
  PieceOfSimSchedule schedule(5, 1, true);  // pieces of 1
  int32_t first = -1, end = -1;
  for (int32_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(schedule.TakeNextPiece(false, &first, &end));
    EXPECT_EQ(first, i);
    EXPECT_EQ(end, i + 1);
  }
  EXPECT_FALSE(schedule.TakeNextPiece(false, &first, &end));

  EXPECT_TRUE(schedule.MarkPieceDone(0, 1));
  EXPECT_FALSE(schedule.MarkPieceDone(0, 1));  // counted once
  EXPECT_TRUE(schedule.MarkPieceDone(2, 3));
  EXPECT_EQ(schedule.IterationsDone(), 2);
  EXPECT_EQ(schedule.CountLeadingDoneIterations(), 1);
  EXPECT_TRUE(schedule.IsPieceDone(2));
  EXPECT_FALSE(schedule.IsPieceDone(1));

  ASSERT_TRUE(schedule.TakeNextPiece(true, &first, &end));
  EXPECT_EQ(first, 1);  // handed out once like 3 and 4: the lowest wins
  ASSERT_TRUE(schedule.TakeNextPiece(true, &first, &end));
  EXPECT_EQ(first, 3);
}

TEST(PieceOfSimScheduleTest, TheLastPieceEndsAtTheTotal) {
  PieceOfSimSchedule schedule(255, 1, true);  // pieces of 25, the last of 5
  int32_t first = 0, end = 0;
  while (schedule.TakeNextPiece(false, &first, &end)) schedule.MarkPieceDone(first, end);
  EXPECT_EQ(end, 255);
  EXPECT_EQ(schedule.IterationsDone(), 255);
  EXPECT_EQ(schedule.CountLeadingDoneIterations(), 255);
}

// Spread over several workers, a run ends in smaller pieces, so that the workers end together: once fewer
// iterations are left than the workers' next full pieces, each piece is at most a worker's share of half of
// them, down to a quarter of a full piece. The pieces still cover the run once, in order.
TEST(PieceOfSimScheduleTest, TheLastPiecesOfARunOverSeveralWorkersGetSmaller) {
  constexpr int32_t kTotal = 100000, kWorkers = 9, kFull = 1111, kSmallest = 277;
  PieceOfSimSchedule schedule(kTotal, kWorkers, true);
  ASSERT_EQ(schedule.PieceSize(), kFull);
  std::vector<std::pair<int32_t, int32_t>> pieces;
  int32_t first = 0, end = 0;
  while (schedule.TakeNextPiece(false, &first, &end)) {
    const int32_t left = kTotal - first;
    EXPECT_EQ(first, pieces.empty() ? 0 : pieces.back().second);
    EXPECT_LE(end - first, std::max(kSmallest, (left + 2 * kWorkers - 1) / (2 * kWorkers))) << first;
    if (left >= kSmallest) {
      EXPECT_GE(end - first, kSmallest) << first;
    }
    pieces.emplace_back(first, end);
  }
  ASSERT_EQ(pieces.back().second, kTotal);
  EXPECT_EQ(pieces.front().second, kFull);
  EXPECT_EQ(static_cast<int32_t>(pieces.size()), schedule.PieceCount());

  // A small piece near the end is found by any of its iterations, and counted with its own size.
  const auto [tailFirst, tailEnd] = pieces[pieces.size() - 3];
  EXPECT_TRUE(schedule.MarkPieceDone(tailFirst, tailEnd));
  EXPECT_TRUE(schedule.IsPieceDone(tailEnd - 1));
  EXPECT_FALSE(schedule.IsPieceDone(tailEnd));
  EXPECT_FALSE(schedule.IsPieceDone(tailFirst - 1));
  EXPECT_EQ(schedule.IterationsDone(), tailEnd - tailFirst);
  for (const auto& [pieceFirst, pieceEnd] : pieces) schedule.MarkPieceDone(pieceFirst, pieceEnd);
  EXPECT_EQ(schedule.IterationsDone(), kTotal);
  EXPECT_EQ(schedule.CountLeadingDoneIterations(), kTotal);
}

// A stop within the master's own piece (the user's Stop, or a convergence test) cuts it short: the piece stays
// open, so that a stopped run counts, and its results hold, only the iterations run from the start; a worker's
// whole answer for the piece is still taken.
TEST(PieceOfSimScheduleTest, APieceCutShortStaysOpenWithTheIterationsItRan) {
  PieceOfSimSchedule schedule(100, 1, true);  // pieces of 10
  int32_t first = 0, end = 0;
  for (int piece = 0; piece < 4; ++piece) ASSERT_TRUE(schedule.TakeNextPiece(false, &first, &end));
  ASSERT_EQ(first, 30);
  EXPECT_TRUE(schedule.MarkPieceDone(0, 10));
  EXPECT_TRUE(schedule.MarkPieceDone(10, 20));
  EXPECT_TRUE(schedule.MarkPieceDone(30, 40));  // a worker's, past the master's

  EXPECT_FALSE(schedule.MarkPieceDone(20, 24));  // the master's own, stopped after 4 of its iterations
  EXPECT_FALSE(schedule.IsPieceDone(20));
  EXPECT_EQ(schedule.IterationsDone(), 30);
  EXPECT_EQ(schedule.CountLeadingDoneIterations(), 24) << "the pieces past the one cut short are not leading";
  EXPECT_FALSE(schedule.MarkPieceDone(20, 22));
  EXPECT_EQ(schedule.CountLeadingDoneIterations(), 24) << "what a piece ran is never taken back";

  EXPECT_TRUE(schedule.MarkPieceDone(20, 30));  // a worker's whole answer for it
  EXPECT_EQ(schedule.IterationsDone(), 40);
  EXPECT_EQ(schedule.CountLeadingDoneIterations(), 40);

  // A piece stopped before its first iteration adds nothing.
  PieceOfSimSchedule alone(50, 1, false);
  EXPECT_FALSE(alone.MarkPieceDone(0, 0));
  EXPECT_EQ(alone.CountLeadingDoneIterations(), 0);
  EXPECT_EQ(alone.IterationsDone(), 0);
}

// A convergence test falls where a simulation's iterations so far are a multiple of the test frequency, as
// the driver tests after each such iteration of its own.
TEST(PieceOfSimScheduleTest, ConvergenceTestsFallAtMultiplesOfTheFrequencyInEachSimulation) {
  constexpr int32_t kNone = std::numeric_limits<int32_t>::max();
  struct Case {
    int32_t after, frequency, iterationsPerSimulation, next;
  };
  const Case cases[] = {
      {0, 100, 10000, 100}, {100, 100, 10000, 200}, {150, 100, 10000, 200}, {9900, 100, 10000, 10000},
      {100, 100, 150, 250}, {150, 100, 150, 250},   {250, 100, 150, 400},   {0, 150, 150, 150},
      {150, 150, 150, 300}, {0, 0, 100, kNone},     {0, 200, 100, kNone},   {2147483600, 100, 2147483647, kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextConvergenceTest(c.after, c.frequency, c.iterationsPerSimulation), c.next)
        << c.after << " " << c.frequency << " " << c.iterationsPerSimulation;
}

}  // namespace
}  // namespace kestra
