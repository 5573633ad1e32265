/*
 * Makes, reuses and frees the blocks behind a table of per-iteration float entries. A block is
 * made when place first needs it, from the spare if there is one, and drop hands an emptied block
 * to Emptied. Until reset has given the table a size, place returns null.
 */
#include "input_number_table.h"

#include <algorithm>
#include <new>

namespace vxk {
namespace {

// Up to 256 KB of numbers a block: few blocks for the index, and a freed block is reused by the heap.
constexpr std::size_t kBlockFloats = 64 * 1024;

}  // namespace

void InputNumberTable::reset(std::size_t iterations, std::size_t slots) {
  blocks_.clear();
  spare_.reset();
  emptyInPlace_ = 0;
  size_ = 0;
  slots_ = std::max<std::size_t>(slots, 1);
  // The largest power of two of entries within kBlockFloats, at least one: 100 slots give shift 9,
  // 512 entries of 51,200 floats.
  blockShift_ = 0;
  while ((std::size_t{2} << blockShift_) * slots_ <= kBlockFloats) ++blockShift_;
  blocks_.resize((iterations >> blockShift_) + 1);
  // Set last, so that a resize that throws leaves an empty table.
  size_ = iterations;
}

void InputNumberTable::fit(std::size_t slots) {
  if (std::max<std::size_t>(slots, 1) != slots_) reset(size_, slots);
}

InputNumberTable::Block* InputNumberTable::TakeBlock(std::size_t k) {
  if (k >= size_) return nullptr;
  std::unique_ptr<Block>& block = blocks_[BlockOf(k)];
  if (!block) block = spare_ ? std::move(spare_) : NewBlock();
  return block.get();
}

void InputNumberTable::Emptied(std::size_t index) {
  if (emptyInPlace_ != index) {
    std::unique_ptr<Block>& before = blocks_[emptyInPlace_];
    // A block filled again since it emptied stays; a spare already held is freed by the move.
    if (before && before->presentCount == 0) spare_ = std::move(before);
  }
  emptyInPlace_ = index;
}

std::unique_ptr<InputNumberTable::Block> InputNumberTable::NewBlock() const {
  const std::size_t entries = std::size_t{1} << blockShift_;
  auto made = std::unique_ptr<Block>(new (std::nothrow) Block);
  if (!made) return nullptr;
  made->numbers.reset(new (std::nothrow) float[entries * slots_]);
  // Zeroed, so every entry starts absent; the numbers stay unwritten.
  made->present.reset(new (std::nothrow) uint8_t[entries]());
  if (!made->numbers || !made->present) return nullptr;
  return made;
}

void InputNumberTable::drop(std::size_t from, std::size_t to) {
  to = std::min(to, size_);
  while (from < to) {
    // The iterations of one block at a time; a block not held has none present.
    std::unique_ptr<Block>& block = blocks_[BlockOf(from)];
    const std::size_t end = std::min(to, (BlockOf(from) + 1) << blockShift_);
    // Emptying this block moves only a different one to the spare, so `block` stays valid.
    for (std::size_t k = from; block && block->presentCount > 0 && k < end; ++k) drop(k);
    from = end;
  }
}

std::size_t InputNumberTable::blocksHeld() const {
  return static_cast<std::size_t>(
      std::count_if(blocks_.begin(), blocks_.end(), [](const auto& b) { return b && b->presentCount > 0; }));
}

}  // namespace vxk
