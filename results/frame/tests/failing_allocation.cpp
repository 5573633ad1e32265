// The test program's allocator: as the library's, but it refuses the one allocation a FailingAllocation names.
#include "failing_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> refusedSize{0};
std::atomic<bool> refused{false};

}  // namespace

void* operator new(std::size_t size) {
  std::size_t armed = refusedSize.load(std::memory_order_relaxed);
  if (armed != 0 && size == armed && refusedSize.compare_exchange_strong(armed, 0)) {
    refused = true;
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

namespace vxkrslts::testing {

FailingAllocation::FailingAllocation(std::size_t bytes) {
  refused = false;
  refusedSize = bytes;
}

FailingAllocation::~FailingAllocation() { refusedSize = 0; }

bool FailingAllocation::failed() const { return refused; }

}  // namespace vxkrslts::testing
