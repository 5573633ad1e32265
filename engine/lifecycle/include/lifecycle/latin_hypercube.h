// Latin Hypercube strata of one run: per input, a bitmap of the strata still free in the current cycle
// (a set bit per free stratum), the free strata of each word of 64, of each block of 512 (eight words, one
// cache line of the bitmap), of each group of 16 blocks and of each supergroup of 16 groups, so that marking
// a stratum takes a store a level and finding the n-th free one a few steps.
//
// The n-th free stratum that a draw moves to lies near the draw's own stratum (n is the draw's share of the
// free strata, and the free strata are spread evenly over the cycle), so the search starts at the draw's own
// block: the free strata before it are the counts of its group's blocks before it, of its supergroup's
// groups before its group and of the supergroups before its supergroup (none below 131,072 strata), a vector
// read each, no loop whose end would be mispredicted; a step or two over neighbouring blocks' counts finds
// the block. The running sums of the block's eight word counts, compared with the rank all at once, give the
// word (a walk over the words ended at a place the processor could not predict), and the word's n-th set bit
// the stratum. Where the processor has it, the n-th set bit is a single instruction (chosen when the tables
// are made: the build assumes no more than the baseline processor).
//
// A run's iterations draw all inputs' uniforms in turn, so a draw of each input lands at random in its own
// tables while the tables of the others and the model push them out of the caches: a miss per draw. The
// draws of a run are therefore picked ahead, for up to a few hundred iterations at a time (a few thousand
// where the strata are many, so that the tables read stay few bytes a pick) and two inputs after two, each
// input's tables read in one go (see drawIteration). A pick's search waits for the counts the input's
// previous pick changed; the other input's pick, beside it, fills that wait. While a run takes one batch,
// the next is picked on a thread of its own: the picks cost a fifth of a small model's iteration, and the
// run need not wait for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "instance_state.h"

namespace boost::asio {
class thread_pool;
}

namespace vxk {

// Where an input's tables lie in its block of memory, in bytes from its start: the input's free strata (an
// int32) first, the free strata of each supergroup (for a whole number of sixteen: those past the last are
// empty), of each group, each block and each word, and the bitmap of free strata on lines of its own.
struct StrataLayout {
  std::size_t supergroupFree, groupFree, blockFree, wordFree, words;
  int32_t lastSupergroup;
};

// The tables' sizes, the same for every input.
struct StrataShape {
  int32_t strata;
  int32_t blocks;  // blocks of 512 strata
  int32_t groups;  // groups of 16 blocks
  StrataLayout layout;
};

class LatinHypercubeStrata {
 public:
  // The processor's instructions the picks may use: each gives the same strata. Deposit: the bit deposit
  // and 256-bit vectors.
  enum class Instructions { Baseline, Deposit };

  LatinHypercubeStrata();
  // A batch being picked on another thread writes to the tables: it is waited for, never moved.
  LatinHypercubeStrata(const LatinHypercubeStrata&) = delete;
  LatinHypercubeStrata& operator=(const LatinHypercubeStrata&) = delete;
  ~LatinHypercubeStrata();

  // Tables for `inputs` inputs of `strata` strata each (strata < 1 counts as 1), all free, picked with
  // at most `most` of the instructions (fewer where the processor lacks them or is slow at them). False,
  // with nothing kept, when the memory cannot be had.
  bool allocate(int32_t inputs, int32_t strata, Instructions most = Instructions::Deposit);
  // Keeps nothing (a run without strata).
  void release();
  // Frees every stratum of every input (a simulation starts).
  void reset();
  // Moves `u` (in (0, 1)) of `input` into a free stratum of its cycle, keeping its offset inside the
  // stratum, marks that stratum and returns the moved value; where the float a run keeps of it would lie on or
  // across the stratum's edge, the float one step inside instead. `iteration` counts within the simulation.
  double pick(double u, int32_t iteration, int32_t input);
  // The uniforms of inputs 0 .. count - 1 in `iteration`, as the run keeps them (StoredUniform of each, into
  // `stored`): `count` open draws of `random` in input order, each moved by `pick` in turn, the very values
  // that drawing them now and picking one by one gives.
  // Later iterations, up to `lastIteration`, are drawn ahead from a copy of `random` and picked input by
  // input; an iteration takes its values from them while `random` stands where they were drawn from (the
  // generator's state is compared whole). When anything else drew in between, or a `pick` comes first,
  // the strata of the picks not taken are given back before anything else is picked.
  // The batch after the one taken is picked on another thread meanwhile; every other call waits for it.
  void drawIteration(RandomState& random, int32_t iteration, int32_t lastIteration, float* stored, int32_t count);

  bool allocated() const { return tables_ != nullptr; }
  int32_t bitmapBytes() const { return bytes_; }
  int32_t freeStrata(int32_t input) const;
  bool used(int32_t input, int32_t stratum) const;

 private:
  // The start of an input's tables.
  std::byte* tables(int32_t input) const;
  // The picks of `inputs` (1 or 2) inputs from `input` on, of input `input + i` for the draws
  // values[i][0], values[i][step] .. values[i][(length - 1) * step], the first in the iteration at `place` of
  // its cycle (`cycleEnded`: that place is 0 after a whole cycle), the later ones in the iterations after it:
  // each value moved into its stratum and the stratum kept in chosen[i][0 .. length - 1]. Only the first may
  // start a new cycle, where `firstMayStartCycle`: the number of iterations picked for every input, less than
  // `length` where another one would have.
  int32_t pickSpans(int32_t input, int32_t inputs, double* const* values, std::size_t step, int32_t* const* chosen,
                    int32_t length, int32_t place, bool cycleEnded, bool firstMayStartCycle);
  void unmark(int32_t input, int32_t stratum);
  // Reads the input's tables into the cache ahead of many picks.
  void sweepTables(int32_t input);

  // Picks made ahead, a batch of them: the draws of every input for iterations `first` .. + `length` - 1
  // (room for `aheadCapacity_`): the moved values iteration by iteration (each iteration's in input order, as
  // the generator draws them and a run takes them), per input the strata chosen, and the generator's state
  // before each iteration's draws and after the last. The first `taken` iterations are taken.
  struct Batch {
    std::vector<double> values;
    std::vector<int32_t> chosen;
    std::vector<RandomState> states;
    int32_t first = 0;
    int32_t length = 0;
    int32_t taken = 0;
    // Whether the batch's next iteration is `iteration` drawn from `random`.
    bool serves(const RandomState& random, int32_t iteration) const;
  };
  // A batch made on the run's thread starts with an iteration it takes at once: only its later ones can
  // be given back, and none of those starts a cycle. A batch made on the other thread starts no cycle at
  // all. So giving an iteration back clears its strata's marks and nothing else.
  void makeAhead(Batch& batch, const RandomState& random, int32_t iteration, int32_t length, bool firstMayStartCycle);
  // Starts picking the batch after the current one on the other thread, where it is worth a thread.
  void startNext(int32_t lastIteration);
  // Waits until the batch picked on the other thread is made.
  void awaitNext() const;
  // Gives back the picks not taken (after waiting for the other thread); whether there were any.
  bool giveBackAhead();
  void giveBack(Batch& batch);
  Batch current_, next_;
  // The other thread, kept from batch to batch (a thread started for each would map and unmap its stack
  // each time), and the batch it picks.
  std::unique_ptr<boost::asio::thread_pool> helper_;
  mutable std::future<void> makingNext_;
  int32_t aheadCapacity_ = 0;
  int32_t aheadSpan_ = 0;  // the next batch's length: small after a batch was cut short, doubling after

  int32_t strata_ = 0;
  int32_t inputs_ = 0;
  int32_t bytes_ = 0;                                   // bytes of the strata's bits per input
  Instructions instructions_ = Instructions::Baseline;  // those the picks use
  // Per input a block of `stride_` bytes, on a cache line of its own, its tables where `shape_` says: the
  // bitmap of free strata (eight words a block, the bits past the strata clear), the free strata of each word
  // (the words past the strata have none), of each block (for whole groups: the blocks past the last are
  // empty), of each group (for whole supergroups), of each supergroup and of the input.
  struct FreeTables {
    void operator()(std::byte* tables) const;
  };
  std::unique_ptr<std::byte[], FreeTables> tables_;
  std::size_t stride_ = 0;
  StrataShape shape_{};
};

}  // namespace vxk
