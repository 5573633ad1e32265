/*
 * Gives each compiled formula one heap block that holds its four lists end to end. Both ways of
 * filling a program, from the compiler's parts or from another program, go through allocate, which
 * points the lists into raw memory, then makeConstants, then a plain copy of the remaining lists.
 * Moving hands the block over instead. The constants are the only elements with a lifetime to
 * manage, so release destroys those and returns the block.
 */
#include "program.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace vexa::host {

// The lists lie in falling order of alignment need, and each element size is a multiple of the
// next list's alignment, so each list ends where the next may start and no padding is computed.
static_assert(alignof(Value) <= alignof(std::max_align_t) && sizeof(Value) % alignof(NumericInstr) == 0 &&
              sizeof(NumericInstr) % alignof(double) == 0 && sizeof(double) % alignof(Instr) == 0);
// The lists after the constants are copied as bytes.
static_assert(std::is_trivially_copyable_v<NumericInstr> && std::is_trivially_copyable_v<Instr>);

void Program::allocate(size_t codeSize, size_t numericSize, size_t numbersSize, size_t constantsSize) {
  const size_t bytes = constantsSize * sizeof(Value) + numericSize * sizeof(NumericInstr) +
                       numbersSize * sizeof(double) + codeSize * sizeof(Instr);
  // A program with no elements at all has no block, and its lists stay null.
  block_ = bytes ? static_cast<std::byte*>(::operator new(bytes)) : nullptr;
  std::byte* at = block_;
  const auto place = [&at]<typename T>(ProgramList<T>& list, size_t size) {
    list.data_ = size ? reinterpret_cast<T*>(at) : nullptr;
    list.size_ = uint32_t(size);
    at += size * sizeof(T);
  };
  place(constants, constantsSize);
  place(numeric, numericSize);
  place(numbers, numbersSize);
  place(code, codeSize);
}

template <typename From>
void Program::makeConstants(From first) {
  // Counted as they are made: when a value's copy throws, those made before it are destroyed and the block
  // given back (a constructor that throws runs no destructor).
  const uint32_t count = constants.size_;
  try {
    for (constants.size_ = 0; constants.size_ < count; ++first, ++constants.size_)
      ::new (static_cast<void*>(constants.data_ + constants.size_)) Value(*first);
  } catch (...) {
    release();
    throw;
  }
}

// Leaves the program empty with a null block, so a second release, as from the destructor after an
// assignment, does nothing.
void Program::release() {
  std::destroy(constants.begin(), constants.end());
  ::operator delete(block_);
  block_ = nullptr;
  code = {};
  numeric = {};
  numbers = {};
  constants = {};
}

Program::Program(ProgramParts&& parts)
    : maxStack(parts.maxStack),
      isVolatile(parts.isVolatile),
      call(std::move(parts.call)),
      callAt(parts.callAt),
      unresolvedSheet(parts.unresolvedSheet) {
  allocate(parts.code.size(), parts.numeric.size(), parts.numbers.size(), parts.constants.size());
  // Constants come first because making them is the only step after the allocation that may throw;
  // what follows copies plain data.
  makeConstants(std::make_move_iterator(parts.constants.begin()));
  std::uninitialized_copy(parts.numeric.begin(), parts.numeric.end(), numeric.begin());
  std::uninitialized_copy(parts.numbers.begin(), parts.numbers.end(), numbers.begin());
  std::uninitialized_copy(parts.code.begin(), parts.code.end(), code.begin());
}

// The default member values give empty lists and a null block, which the assignment's release
// needs to find.
Program::Program(const Program& other) { *this = other; }

Program::Program(Program&& other) noexcept { *this = std::move(other); }

Program& Program::operator=(const Program& other) {
  // Without this, release would destroy the very constants about to be copied.
  if (this == &other) return *this;
  release();
  maxStack = other.maxStack;
  isVolatile = other.isVolatile;
  call = other.call;
  callAt = other.callAt;
  unresolvedSheet = other.unresolvedSheet;
  allocate(other.code.size(), other.numeric.size(), other.numbers.size(), other.constants.size());
  makeConstants(other.constants.begin());
  // The numeric code, numbers and code lie one after another in both blocks.
  const size_t skipped = constants.size() * sizeof(Value);
  const size_t bytes =
      numeric.size() * sizeof(NumericInstr) + numbers.size() * sizeof(double) + code.size() * sizeof(Instr);
  // One copy serves three lists: a program with just 3 instructions of code copies 3 * 8 = 24
  // bytes from offset 0.
  if (bytes) std::memcpy(block_ + skipped, other.block_ + skipped, bytes);
  return *this;
}

Program& Program::operator=(Program&& other) noexcept {
  if (this != &other) {
    release();
    code = std::exchange(other.code, {});
    numeric = std::exchange(other.numeric, {});
    numbers = std::exchange(other.numbers, {});
    constants = std::exchange(other.constants, {});
    maxStack = other.maxStack;
    isVolatile = other.isVolatile;
    call = std::move(other.call);
    callAt = other.callAt;
    unresolvedSheet = other.unresolvedSheet;
    // The source keeps null lists and no block, so its destructor cannot free what now belongs
    // here.
    block_ = std::exchange(other.block_, nullptr);
  }
  return *this;
}

Program::~Program() { release(); }

}  // namespace vexa::host
