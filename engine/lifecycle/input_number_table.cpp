#include "input_number_table.h"

#include <algorithm>
#include <new>

namespace vxk {
namespace {

// About 256 KB of numbers a block: few blocks for the index, and a freed block is reused by the heap.
constexpr std::size_t kBlockFloats = 64 * 1024;

}  // namespace

void InputNumberTable::reset(std::size_t iterations, std::size_t slots) {
  blocks_.clear();
  spare_.reset();
  size_ = 0;
  slots_ = std::max<std::size_t>(slots, 1);
  perBlock_ = std::max<std::size_t>(kBlockFloats / slots_, 1);
  blocks_.resize((iterations + perBlock_ - 1) / perBlock_);
  size_ = iterations;
}

void InputNumberTable::fit(std::size_t slots) {
  if (std::max<std::size_t>(slots, 1) != slots_) reset(size_, slots);
}

const float* InputNumberTable::find(std::size_t k) const {
  if (k >= size_) return nullptr;
  const Block* block = blocks_[k / perBlock_].get();
  const std::size_t at = k % perBlock_;
  return block && block->present[at] ? block->numbers.get() + at * slots_ : nullptr;
}

float* InputNumberTable::place(std::size_t k) {
  if (k >= size_) return nullptr;
  std::unique_ptr<Block>& block = blocks_[k / perBlock_];
  if (!block) block = spare_ ? std::move(spare_) : NewBlock();
  if (!block) return nullptr;
  const std::size_t at = k % perBlock_;
  if (!block->present[at]) {
    block->present[at] = true;
    ++block->presentCount;
  }
  return block->numbers.get() + at * slots_;
}

std::unique_ptr<InputNumberTable::Block> InputNumberTable::NewBlock() const {
  auto made = std::unique_ptr<Block>(new (std::nothrow) Block);
  if (!made) return nullptr;
  made->numbers.reset(new (std::nothrow) float[perBlock_ * slots_]);
  if (!made->numbers) return nullptr;
  try {
    made->present.assign(perBlock_, false);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return made;
}

void InputNumberTable::drop(std::size_t from, std::size_t to) {
  to = std::min(to, size_);
  while (from < to) {
    // The iterations of one block at a time; a block not held has none present.
    const std::size_t end = std::min(to, (from / perBlock_ + 1) * perBlock_);
    std::unique_ptr<Block>& block = blocks_[from / perBlock_];
    for (std::size_t k = from; block && k < end; ++k) {
      const std::size_t at = k % perBlock_;
      if (!block->present[at]) continue;
      block->present[at] = false;
      if (--block->presentCount == 0) spare_ = std::move(block);
    }
    from = end;
  }
}

std::size_t InputNumberTable::blocksHeld() const {
  return static_cast<std::size_t>(
      std::count_if(blocks_.begin(), blocks_.end(), [](const auto& b) { return b != nullptr; }));
}

}  // namespace vxk
