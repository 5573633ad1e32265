// Calls a registered procedure whose signature is known only at run time, from its type text. The
// procedure is called through a fixed signature that covers the platform's argument registers and as many
// stack slots as its arguments fill (0, 8 or 32): integer-class arguments (integers, pointers) take the
// integer registers in order, doubles the floating-point registers, and whatever does not fit goes to the
// stack slots in argument order, which is where the C calling convention of x86-64 and AArch64 Linux puts
// them. The procedure reads the registers and slots it declares and ignores the rest.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

namespace vexa::xll {

#if defined(__x86_64__)
inline constexpr int kIntegerRegisters = 6;
#elif defined(__aarch64__)
inline constexpr int kIntegerRegisters = 8;
#else
#error "Registered procedures are called for x86-64 and AArch64 only"
#endif
inline constexpr int kFloatRegisters = 8;
inline constexpr int kStackSlots = 32;

// A procedure whose arguments are `count` integer-class values (pointers, integers) and nothing else,
// called with exactly that many: no floating-point register is loaded and no stack slot passed beyond its
// own. Null beyond kMaxIntegerCall.
inline constexpr size_t kMaxIntegerCall = 30;
using IntegerCall = uint64_t (*)(void* procedure, const uint64_t* args);
IntegerCall integerCall(size_t count);

class NativeArguments {
 public:
  // Returns where the value went, for setInteger.
  int addInteger(uint64_t value) {
    if (integers_ < kIntegerRegisters) {
      integer_[integers_] = value;
      return integers_++;
    }
    stack_[stackUsed_] = value;
    return kIntegerRegisters + stackUsed_++;
  }
  // A new value for an integer added before, for a list that is kept from call to call.
  void setInteger(int at, uint64_t value) {
    if (at < kIntegerRegisters)
      integer_[at] = value;
    else
      stack_[at - kIntegerRegisters] = value;
  }
  void addPointer(const void* pointer) { addInteger(reinterpret_cast<uintptr_t>(pointer)); }
  // Returns where the value went, for setDouble.
  int addDouble(double value) {
    if (floats_ < kFloatRegisters) {
      float_[floats_] = value;
      return floats_++;
    }
    std::memcpy(&stack_[stackUsed_], &value, sizeof value);
    return kFloatRegisters + stackUsed_++;
  }
  // A new value for a double added before, for a list that is kept from call to call.
  void setDouble(int at, double value) {
    if (at < kFloatRegisters)
      float_[at] = value;
    else
      std::memcpy(&stack_[at - kFloatRegisters], &value, sizeof value);
  }

  // Empties the list for the next call; the slots keep their old values, which the procedure ignores.
  void clear() { integers_ = floats_ = stackUsed_ = 0; }

  uint64_t callInteger(void* procedure) const {
    // The common shape of an add-in's function, pointers and integers only: the integer registers alone,
    // called in place.
    if (floats_ == 0 && stackUsed_ == 0)
      return callIntegerRegisters(procedure, std::make_index_sequence<kIntegerRegisters>());
    return callIntegerGeneric(procedure);
  }
  double callDouble(void* procedure) const;

 private:
  template <size_t>
  using Word = uint64_t;
  template <size_t... I>
  uint64_t callIntegerRegisters(void* procedure, std::index_sequence<I...>) const {
    return reinterpret_cast<uint64_t (*)(Word<I>...)>(procedure)(integer_[I]...);
  }
  uint64_t callIntegerGeneric(void* procedure) const;

  uint64_t integer_[kIntegerRegisters] = {};
  double float_[kFloatRegisters] = {};
  uint64_t stack_[kStackSlots] = {};
  int integers_ = 0;
  int floats_ = 0;
  int stackUsed_ = 0;
};

}  // namespace vexa::xll
