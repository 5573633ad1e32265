// The input random numbers of a run by overall iteration: an entry of `slots` floats per iteration, absent until
// generated or installed. The entries live in blocks of consecutive iterations, each taken when its first entry
// is placed and given back when its last is dropped: an accelerator worker, which installs only its pieces'
// numbers, touches only their blocks, and a run of a million iterations costs nothing at its start. The block
// given back last is kept for the next one taken (a run alone drops each iteration's numbers at its end).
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
  const float* find(std::size_t k) const;
  // The place of iteration k's numbers, which counts as present from now on; null when k is beyond the table
  // or its block cannot be had. The numbers of a place newly taken are the caller's to write.
  float* place(std::size_t k);
  // Marks the iterations from `from` to `to` - 1 absent.
  void drop(std::size_t from, std::size_t to);
  // The blocks held now.
  std::size_t blocksHeld() const;

 private:
  struct Block {
    std::unique_ptr<float[]> numbers;
    std::vector<bool> present;
    std::size_t presentCount = 0;
  };
  // A block of perBlock_ absent entries, or null when it cannot be had.
  std::unique_ptr<Block> NewBlock() const;
  std::vector<std::unique_ptr<Block>> blocks_;
  std::unique_ptr<Block> spare_;  // with every entry absent
  std::size_t size_ = 0;
  std::size_t slots_ = 1;
  std::size_t perBlock_ = 1;
};

}  // namespace vxk
