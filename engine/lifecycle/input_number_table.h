// The input random numbers of a run by overall iteration: an entry of `slots` floats per iteration, absent until
// generated or installed. The entries live in blocks of consecutive iterations, each taken when its first entry
// is placed and given back once its last is dropped: an accelerator worker, which installs only its pieces'
// numbers, touches only their blocks, and a run of a million iterations costs nothing at its start. The blocks
// emptied last are kept for reuse (a worker drops its pieces' numbers one iteration at a time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vxk {

class InputNumberTable {
 public:
  // A table of `iterations` entries of `slots` floats, all absent (throws std::bad_alloc or std::length_error
  // when even its index cannot be had).
  void reset(std::size_t iterations, std::size_t slots);
  // Entries of `slots` floats from now on: a table of another entry size starts again with every entry absent
  // (the input count may be set again after the run's start).
  void fit(std::size_t slots);
  std::size_t size() const { return size_; }
  std::size_t slots() const { return slots_; }
  // Iteration k's numbers, or null when absent (or k beyond the table).
  const float* find(std::size_t k) const {
    const Block* block = k < size_ ? blocks_[BlockOf(k)].get() : nullptr;
    return block && block->present[EntryOf(k)] ? block->numbers.get() + EntryOf(k) * slots_ : nullptr;
  }
  // The place of iteration k's numbers, which counts as present from now on; null when k is beyond the table
  // or its block cannot be had. The numbers of a place newly taken are the caller's to write.
  float* place(std::size_t k) {
    Block* block = k < size_ ? blocks_[BlockOf(k)].get() : nullptr;
    if (!block) block = TakeBlock(k);
    if (!block) return nullptr;
    uint8_t& present = block->present[EntryOf(k)];
    block->presentCount += present ^ 1;
    present = 1;
    return block->numbers.get() + EntryOf(k) * slots_;
  }
  // Marks the iterations from `from` to `to` - 1 absent.
  void drop(std::size_t from, std::size_t to);
  // Marks iteration k absent (a worker drops each iteration's numbers at its end).
  void drop(std::size_t k) {
    Block* block = k < size_ ? blocks_[BlockOf(k)].get() : nullptr;
    if (!block || !block->present[EntryOf(k)]) return;
    block->present[EntryOf(k)] = 0;
    if (--block->presentCount == 0) Emptied(BlockOf(k));
  }
  // The blocks holding numbers now.
  std::size_t blocksHeld() const;

 private:
  struct Block {
    std::unique_ptr<float[]> numbers;
    std::unique_ptr<uint8_t[]> present;  // 1 for an iteration whose numbers are there
    std::size_t presentCount = 0;
  };
  // A block of absent entries, or null when it cannot be had.
  std::unique_ptr<Block> NewBlock() const;
  // Block `index` has no numbers left: it stays in place until another block empties (a worker drops
  // its pieces' iterations one by one), then goes to the spare.
  void Emptied(std::size_t index);
  // The block of iteration k made (the spare, else a new one); null when k is beyond the table or none can be had.
  Block* TakeBlock(std::size_t k);
  // Iteration k is entry k & mask of block k >> shift: found without a division at every iteration.
  std::size_t BlockOf(std::size_t k) const { return k >> blockShift_; }
  std::size_t EntryOf(std::size_t k) const { return k & ((std::size_t{1} << blockShift_) - 1); }
  std::vector<std::unique_ptr<Block>> blocks_;
  std::unique_ptr<Block> spare_;  // with every entry absent
  std::size_t emptyInPlace_ = 0;  // the index of the block emptied last, which may have been filled again since
  std::size_t size_ = 0;
  std::size_t slots_ = 1;
  unsigned blockShift_ = 0;
};

}  // namespace vxk
