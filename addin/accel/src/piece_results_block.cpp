/*
 * Sizes, makes and reads the shared block holding a piece's head and its 4-byte values.
 * MakeRoomFor comes before a piece and Read after it; both size the block from the last head
 * copied.
 */
#include "piece_results_block.h"

#include <cstring>
#include <system_error>

namespace kestra {
namespace {

using vexa::win::SharedMemory;

// For 100 iterations, 2 outputs and 3 collected inputs take 2000 bytes after the head;
// uncollected, 800.
uint64_t BlockSize(const PieceResultsHead& head, uint64_t length) {
  const uint64_t inputs = head.collectInputs != 0 ? head.inputCount : 0;
  return sizeof head + length * (head.outputCount + inputs) * 4;
}

}  // namespace

bool EnsureResultsBlock(std::optional<SharedMemory>& block, int32_t jobId, uint32_t processor, uint64_t size) {
  if (block && block->size() >= size) return true;
  // Let go first: while this mapping lives, create could open the same short block by name.
  block.reset();
  try {
    block = SharedMemory::create(PieceResultsBlockName(jobId, processor), size);
  } catch (const std::system_error&) {
    return false;
  }
  // An existing block opened instead of a new one keeps its size.
  if (block->size() >= size) return true;
  block.reset();
  return false;
}

void PieceResultsReader::MakeRoomFor(uint64_t length) {
  if (block_ && block_->size() < BlockSize(head_, length)) block_.reset();
}

bool PieceResultsReader::Read(uint64_t length, PieceResultsHead& head, const uint8_t*& values) {
  if (!block_) {
    try {
      block_ = SharedMemory::open(PieceResultsBlockName(jobId_, processor_), SharedMemory::Access::ReadOnly);
    } catch (const std::system_error&) {
    }
  }
  if (block_ && block_->size() >= sizeof head_) {
    std::memcpy(&head_, block_->data(), sizeof head_);
    if (block_->size() >= BlockSize(head_, length)) {
      head = head_;
      // Points into the mapping, so it holds only until the block is let go.
      values = static_cast<const uint8_t*>(block_->data()) + sizeof head_;
      return true;
    }
  }
  block_.reset();
  return false;
}

}  // namespace kestra
