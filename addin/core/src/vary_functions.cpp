// The what-if vary functions: their arguments completed with the add-in's instance prefix and the
// defaults, then handed to the engine's vary forms.
#include <array>
#include <cmath>

#include "addin_state.h"
#include "call_excel.h"
#include "engine_binding.h"
#include "exports.h"
#include "vxk/vary_tables.h"

namespace {

using kestra::TypeOf;

bool IsMissing(const XLOPER* value) { return !value || TypeOf(*value) == xltypeMissing || TypeOf(*value) == xltypeNil; }

bool IsWholeNumber(const XLOPER* value) {
  if (!value) return false;
  if (TypeOf(*value) == xltypeInt) return true;
  return TypeOf(*value) == xltypeNum && std::isfinite(value->val.num) && value->val.num == std::floor(value->val.num);
}

// The instance handle as a 32-bit value: a 16-bit integer sign-extended, a number truncated toward zero.
bool IsInstanceHandle(const XLOPER* value) {
  const int32_t handle = kestra::Addin().engineHandle;
  if (TypeOf(*value) == xltypeInt) return static_cast<int32_t>(value->val.w) == handle;
  const double truncated = std::trunc(value->val.num);
  return std::fabs(truncated) < 2147483648.0 && static_cast<int32_t>(truncated) == handle;
}

// True when the call lacks the instance and call-index pair in front of the user's arguments.
bool NeedsInstancePrefix(int given, const XLOPER* first, const XLOPER* second) {
  if (given < 3) return true;
  return !(IsWholeNumber(first) && IsWholeNumber(second) && IsInstanceHandle(first));
}

template <std::size_t N>
XLOPER* Call(kestra::EngineEntry entry, std::array<XLOPER*, N> a) {
  if (!kestra::EngineBound()) return const_cast<XLOPER*>(&kestra::Constants().notAvailable);
  int missing = 0;
  for (XLOPER* value : a) missing += IsMissing(value) ? 1 : 0;
  if (NeedsInstancePrefix(static_cast<int>(N) - missing, a[0], a[1])) {
    for (std::size_t k = N - 1; k >= 2; --k) a[k] = a[k - 2];
    a[0] = kestra::MakeTempNumber(kestra::Addin().engineHandle);
    a[1] = kestra::MakeTempNumber(0);
  }
  if constexpr (N == 8) {
    // The range type and the number of steps default to the engine's own defaults, the distribution to its
    // default text.
    if (IsMissing(a[5])) a[5] = kestra::MakeTempNumber(-1);
    if (IsMissing(a[6])) a[6] = kestra::MakeTempNumber(-1);
    if (IsMissing(a[7])) a[7] = kestra::MakeTempString("");
  }
  XLOPER* result = nullptr;
  if constexpr (N == 8)
    result = reinterpret_cast<XLOPER* (*)(XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*)>(
        kestra::EngineSlot(entry))(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
  else
    result = reinterpret_cast<XLOPER* (*)(XLOPER*, XLOPER*, XLOPER*, XLOPER*)>(kestra::EngineSlot(entry))(a[0], a[1],
                                                                                                          a[2], a[3]);
  kestra::ResetTempXlMemory();
  return result;
}

void MarkMultiFunction() {
  if (kestra::EngineBound()) ENGINE(VXK4_IsMultiFunc)(kestra::Addin().engineHandle, 1);
}

}  // namespace

// VexaVary and VexaAutoVary.
KESTRA_API XLOPER* XllVary(XLOPER* a1, XLOPER* a2, XLOPER* a3, XLOPER* a4, XLOPER* a5, XLOPER* a6, XLOPER* a7,
                           XLOPER* a8) {
  return Call<8>(kestra::EngineEntry::Vary_3, {a1, a2, a3, a4, a5, a6, a7, a8});
}

KESTRA_API XLOPER* XllVaryMulti(XLOPER* a1, XLOPER* a2, XLOPER* a3, XLOPER* a4, XLOPER* a5, XLOPER* a6, XLOPER* a7,
                                XLOPER* a8) {
  MarkMultiFunction();
  return XllVary(a1, a2, a3, a4, a5, a6, a7, a8);
}

KESTRA_API XLOPER* XllVaryTable(XLOPER* a1, XLOPER* a2, XLOPER* a3, XLOPER* a4) {
  return Call<4>(kestra::EngineEntry::VaryTable_3, {a1, a2, a3, a4});
}

KESTRA_API XLOPER* XllVaryMultiTable(XLOPER* a1, XLOPER* a2, XLOPER* a3, XLOPER* a4) {
  MarkMultiFunction();
  return XllVaryTable(a1, a2, a3, a4);
}
