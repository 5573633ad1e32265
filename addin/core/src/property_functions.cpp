// The worksheet functions that mark a cell or qualify a distribution: VexaOutput, VexaResultsGraph and
// the property functions, whose 1 x 5 tagged arrays the engine's distribution functions read.
#include <strings.h>
#include <cstring>

#include <vexa/win/process.h>
#include <vexa/win/window_registry.h>

#include "call_excel.h"
#include "exports.h"
#include "run_state.h"

namespace kestra {
namespace {

constexpr double kTagName = 1.5376328460001e306;
constexpr double kTagCollect = 1.5376328460002e306;
constexpr double kTagShift = 1.5376328460003e306;
constexpr double kTagTruncate = 1.5376328460004e306;
constexpr double kTagLock = 1.5376328460005e306;
constexpr double kTagFit = 1.5376328460006e306;

// An argument the rules read as it stands: of the wanted kind, missing or empty.
bool AsItStands(const XLOPER& argument, int wanted) {
  const int type = TypeOf(argument);
  return type == wanted || type == xltypeMissing || type == xltypeNil;
}

// An argument as the rules read it: as it stands when of an accepted kind, else coerced to `wanted`.
class Accepted {
 public:
  Accepted(const XLOPER* argument, int wanted) {
    if (AsItStands(*argument, wanted)) {
      value_ = *argument;
      return;
    }
    value_.xltype = xltypeMissing;
    CallExcel(xlCoerce, &coerced_, 2, const_cast<XLOPER*>(argument), MakeTempInt(static_cast<int16_t>(wanted)));
    owned_ = true;
    value_ = coerced_;
    if (TypeOf(value_) != wanted) value_.xltype = xltypeErr;
  }
  ~Accepted() {
    if (owned_) FreeXloper(&coerced_);
  }
  bool acceptable() const { return TypeOf(value_) != xltypeErr; }
  bool isNumber() const { return TypeOf(value_) == xltypeNum; }
  double number() const { return value_.val.num; }

 private:
  XLOPER value_{};
  XLOPER coerced_{};
  bool owned_ = false;
};

// The function wizard's dialog is a window of class "bosa_sdm_XL..." owned by the spreadsheet's main
// window. The window registry keeps no owners: a window of the spreadsheet's process (ours) stands for one.
bool IsFunctionWizardOpen() {
  const uint32_t self = vexa::win::processId();
  for (const vexa::win::WindowInfo& window : vexa::win::topLevelWindows())
    if (window.processId == self && strncasecmp(window.className.c_str(), "bosa_sdm_XL", 11) == 0) return true;
  return false;
}

XLOPER* BuildPropertyResult(bool valid, double tag, const Accepted* p1 = nullptr, const Accepted* p2 = nullptr,
                            double fitParameter = 0, bool hasFitParameter = false) {
  static XLOPER elements[5];
  static XLOPER result;
  const ConstantXlopers& c = Constants();
  // The wizard's preview shows 0; during a simulation the wizard is not looked for.
  if (!Run().runInProgress && IsFunctionWizardOpen()) {
    result = c.zero;
    return &result;
  }
  elements[0] = valid ? c.zero : c.valueError;
  elements[1].xltype = xltypeNum;
  elements[1].val.num = tag;
  for (int i = 2; i < 5; ++i) elements[i] = c.missing;
  auto set = [&](int index, const Accepted* p) {
    if (p != nullptr && p->isNumber()) {
      elements[index].xltype = xltypeNum;
      elements[index].val.num = p->number();
    }
  };
  set(2, p1);
  set(3, p2);
  if (hasFitParameter) {
    elements[2].xltype = xltypeNum;
    elements[2].val.num = fitParameter;
  }
  result.xltype = xltypeMulti;
  result.val.array.lparray = elements;
  result.val.array.rows = 1;
  result.val.array.columns = 5;
  return &result;
}

}  // namespace
}  // namespace kestra

using namespace kestra;

XLOPER* VexaOutput(XLOPER* name, XLOPER* rangeName, XLOPER* position) {
  static XLOPER result;
  // Every output cell calls this in every iteration: arguments that need no coercion answer at once.
  if (AsItStands(*name, xltypeStr) && AsItStands(*rangeName, xltypeStr) && AsItStands(*position, xltypeNum)) {
    result = Constants().zero;
    return &result;
  }
  const Accepted first(name, xltypeStr);
  const Accepted second(rangeName, xltypeStr);
  const bool reference = TypeOf(*position) == xltypeRef || TypeOf(*position) == xltypeSRef;
  const Accepted third(position, xltypeNum);
  result = first.acceptable() && second.acceptable() && third.acceptable() && !reference ? Constants().zero
                                                                                         : Constants().valueError;
  return &result;
}

// Every output cell calls the marker in every iteration, most with arguments of their own that stand as they
// are (none, or texts and a number): its answer to those is zero whatever the moment, so the host takes
// such a call directly. Anything else goes to the procedure, which may coerce through the host.
int VexaPrepareDirectCall(const void* procedure, const uint64_t* words, int count, VexaDirectCall* direct) {
  if (procedure != reinterpret_cast<const void*>(&VexaOutput) || !words || !direct || count != 3) return 0;
  const auto argument = [words](int i) -> const XLOPER* {
    return reinterpret_cast<const XLOPER*>(uintptr_t(words[i]));
  };
  for (int i = 0; i < 3; ++i)
    if (!argument(i)) return 0;
  if (!AsItStands(*argument(0), xltypeStr) || !AsItStands(*argument(1), xltypeStr) ||
      !AsItStands(*argument(2), xltypeNum))
    return 0;
  const auto zero = [](void*, double* number) {
    *number = 0;
    return 0;
  };
  *direct = {+zero, [](void*) {}, nullptr, nullptr};
  return 1;
}

const char* VexaResultsGraph(XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*,
                             XLOPER*) {
  static char text[16];
  std::strcpy(text, "VEXA graph");
  return text;
}

XLOPER* VexaName(XLOPER* name) {
  const Accepted text(name, xltypeStr);
  return BuildPropertyResult(text.acceptable(), kTagName);
}

XLOPER* VexaCollect() { return BuildPropertyResult(true, kTagCollect); }

XLOPER* VexaShift(XLOPER* shift) {
  const Accepted value(shift, xltypeNum);
  return BuildPropertyResult(value.acceptable(), kTagShift, &value);
}

XLOPER* VexaTruncate(XLOPER* minimum, XLOPER* maximum) {
  const Accepted low(minimum, xltypeNum);
  const Accepted high(maximum, xltypeNum);
  return BuildPropertyResult(low.acceptable() && high.acceptable(), kTagTruncate, &low, &high);
}

XLOPER* VexaLock() { return BuildPropertyResult(true, kTagLock); }

XLOPER* VexaFit(int32_t, int32_t second, const char*) {
  return BuildPropertyResult(true, kTagFit, nullptr, nullptr, static_cast<double>(second), true);
}
