/*
 * Calls procedures by casting their address to function types generated at compile time. The
 * NativeArguments methods go through callGeneric, which picks a stack size, to callWith, which
 * passes the registers and slots; they differ in the kind of register the result comes from.
 * integerCall instead hands out a ready function for an exact count of words.
 */
#include "native_call.h"

#include <array>
#include <utility>

namespace vexa::xll {

namespace {

using u64 = uint64_t;
#if defined(__x86_64__)
// Must list as many values as kIntegerRegisters: with fewer, the first stack slot would land in a
// register.
#define VEXA_INTEGER_PARAMETERS u64, u64, u64, u64, u64, u64
#define VEXA_INTEGER_ARGUMENTS(a) a[0], a[1], a[2], a[3], a[4], a[5]
#else
#define VEXA_INTEGER_PARAMETERS u64, u64, u64, u64, u64, u64, u64, u64
#define VEXA_INTEGER_ARGUMENTS(a) a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]
#endif
#define VEXA_FLOAT_PARAMETERS double, double, double, double, double, double, double, double
#define VEXA_FLOAT_ARGUMENTS(f) f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]

template <size_t>
using Slot = u64;

// The procedure called with the registers and the first sizeof...(S) stack slots: a call passes no more
// stack slots than its arguments use, rounded up to a few sizes.
template <typename Result, size_t... S>
Result callWith(void* procedure, const u64* integer, const double* floats, const u64* stack,
                std::index_sequence<S...>) {
  using Generic = Result (*)(VEXA_INTEGER_PARAMETERS, VEXA_FLOAT_PARAMETERS, Slot<S>...);
  // The parameters before the slots fill the argument registers, which forces each slot onto the
  // stack.
  return reinterpret_cast<Generic>(procedure)(VEXA_INTEGER_ARGUMENTS(integer), VEXA_FLOAT_ARGUMENTS(floats),
                                              stack[S]...);
}

// Three used slots are passed as 8, nine as 32; the surplus ones hold zeros or old values.
template <typename Result>
Result callGeneric(void* procedure, const u64* integer, const double* floats, const u64* stack, int stackUsed) {
  if (stackUsed == 0) return callWith<Result>(procedure, integer, floats, stack, std::make_index_sequence<0>());
  if (stackUsed <= 8) return callWith<Result>(procedure, integer, floats, stack, std::make_index_sequence<8>());
  return callWith<Result>(procedure, integer, floats, stack, std::make_index_sequence<kStackSlots>());
}

template <size_t... I>
u64 callIntegers(void* procedure, const u64* args) {
  return reinterpret_cast<u64 (*)(Slot<I>...)>(procedure)(args[I]...);
}

template <size_t... N>
constexpr std::array<IntegerCall, sizeof...(N)> integerCalls(std::index_sequence<N...>) {
  // Entry N is callIntegers with indexes 0 to N-1.
  return {[]<size_t... I>(std::index_sequence<I...>) { return &callIntegers<I...>; }(std::make_index_sequence<N>())...};
}

}  // namespace

IntegerCall integerCall(size_t count) {
  // One more than the maximum, as a count of 0 has its own entry: 30 is the last, and 31 gives
  // null.
  static constexpr auto calls = integerCalls(std::make_index_sequence<kMaxIntegerCall + 1>());
  return count < calls.size() ? calls[count] : nullptr;
}

uint64_t NativeArguments::callIntegerGeneric(void* procedure) const {
  return callGeneric<u64>(procedure, integer_, float_, stack_, stackUsed_);
}

double NativeArguments::callDouble(void* procedure) const {
  return callGeneric<double>(procedure, integer_, float_, stack_, stackUsed_);
}

}  // namespace vexa::xll
