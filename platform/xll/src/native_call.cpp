#include "native_call.h"

namespace vexa::xll {

namespace {

using u64 = uint64_t;
#if defined(__x86_64__)
#define VEXA_INTEGER_PARAMETERS u64, u64, u64, u64, u64, u64
#define VEXA_INTEGER_ARGUMENTS(a) a[0], a[1], a[2], a[3], a[4], a[5]
#else
#define VEXA_INTEGER_PARAMETERS u64, u64, u64, u64, u64, u64, u64, u64
#define VEXA_INTEGER_ARGUMENTS(a) a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]
#endif
#define VEXA_FLOAT_PARAMETERS double, double, double, double, double, double, double, double
#define VEXA_FLOAT_ARGUMENTS(f) f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]
#define VEXA_STACK_PARAMETERS                                                                                        \
  u64, u64, u64, u64, u64, u64, u64, u64, u64, u64, u64, u64, u64, u64, u64, u64, u64, u64, u64, u64, u64, u64, u64, \
      u64, u64, u64, u64, u64, u64, u64, u64, u64
// clang-format off
#define VEXA_STACK_ARGUMENTS(s)                                                                                \
  s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12], s[13], s[14], s[15], s[16], \
      s[17], s[18], s[19], s[20], s[21], s[22], s[23], s[24], s[25], s[26], s[27], s[28], s[29], s[30], s[31]
// clang-format on

template <typename Result>
using Generic = Result (*)(VEXA_INTEGER_PARAMETERS, VEXA_FLOAT_PARAMETERS, VEXA_STACK_PARAMETERS);

static_assert(kStackSlots == 32);

}  // namespace

uint64_t NativeArguments::callInteger(void* procedure) const {
  auto f = reinterpret_cast<Generic<u64>>(procedure);
  return f(VEXA_INTEGER_ARGUMENTS(integer_), VEXA_FLOAT_ARGUMENTS(float_), VEXA_STACK_ARGUMENTS(stack_));
}

double NativeArguments::callDouble(void* procedure) const {
  auto f = reinterpret_cast<Generic<double>>(procedure);
  return f(VEXA_INTEGER_ARGUMENTS(integer_), VEXA_FLOAT_ARGUMENTS(float_), VEXA_STACK_ARGUMENTS(stack_));
}

}  // namespace vexa::xll
