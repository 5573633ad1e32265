// Makes one allocation of a given size fail, as memory running out does (std::bad_alloc), while it lives: a
// command's own block of that size is refused and the rest of the program allocates as before.
#pragma once

#include <cstddef>

namespace vxkrslts::testing {

class FailingAllocation {
 public:
  explicit FailingAllocation(std::size_t bytes);
  ~FailingAllocation();
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;

  // Whether an allocation of that size was refused.
  bool failed() const;
};

}  // namespace vxkrslts::testing
