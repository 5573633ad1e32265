/*
 * Turns the loosely typed arguments of a worksheet function into a typed call of its plain form
 * and hands the number back as a cell value. Property arrays are first taken out of the argument
 * list, then an optional pair of instance id and call index; what remains is converted by pattern.
 * Limits and sampling mode are set just before the call, and the mode is put back after it. The
 * result cell and conversion buffers are static, so a returned pointer holds its value only until
 * the next call.
 */
#include "argument_walker.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <denslib32.h>

#include "density_binding.h"
#include "engine_library.h"
#include "instance_state.h"
#include "instance_table.h"
#include "vxk/distributions.h"
#include "vxk/floating_point_array.h"
#include "vxk/lifecycle.h"
#include "vxk/sample_result_array.h"

namespace vxk {
namespace {

// ClassifyPropertyArgument accepts tags by range, so kTagName must stay the lowest and kTagStress
// the highest of the tag values.
inline constexpr double kTagLow = kTagName;
inline constexpr double kTagHigh = kTagStress;
// These stand for "no limit" and are compared exactly later, so the defaults in PropertyState must
// be these same constants.
inline constexpr double kNoMinimum = -1e300;
inline constexpr double kNoMaximum = 1e300;
// The id and index pair, up to six parameters (pattern NNNIIT) and six places for properties. A
// longer pattern needs a larger number here, since `kept` is sized by it.
inline constexpr int kMaxArguments = 2 + 6 + 6;

// What the property functions among one call's arguments asked for.
struct PropertyState {
  // The defaults mean that nothing was asked for; the walker calls the density library only for
  // values that differ from them.
  double shift = 0;
  double minimum = kNoMinimum;
  double maximum = kNoMaximum;
  double stressLow = 0;
  double stressHigh = 1;
  double lock = 0;
  bool error = false;
};

// Element `index` of a 1 x 5 array as a number, or `fallback` when it is no number.
double NumberOr(const XLOPER& array, int index, double fallback) {
  // The index is not checked here; callers must have established the 1 x 5 shape.
  const XLOPER& e = array.val.array.lparray[index];
  return (e.xltype & xltypeMask) == xltypeNum ? e.val.num : fallback;
}

// True means the argument is a property and is taken out of the list, false that it stays as an
// ordinary parameter. If a property occurs twice, the later one replaces the earlier one's values.
bool ClassifyPropertyArgument(const XLOPER* argument, PropertyState& state) {
  if (argument == nullptr || (argument->xltype & xltypeMask) != xltypeMulti) return false;
  if (argument->val.array.rows != 1 || argument->val.array.columns != 5) return false;
  const XLOPER* e = argument->val.array.lparray;
  if ((e[1].xltype & xltypeMask) != xltypeNum) return false;
  const double tag = e[1].val.num;
  // Written as a negated test so that a NaN is refused too.
  if (!(tag >= kTagLow && tag <= kTagHigh)) return false;
  // An error in the first element still marks a property: the argument is consumed, but the whole
  // call then ends in an error.
  if ((e[0].xltype & xltypeMask) == xltypeErr) {
    state.error = true;
    return true;
  }
  // A tag within the range but not named in this chain is consumed without effect.
  if (tag == kTagShift) {
    state.shift = NumberOr(*argument, 2, 0);
  } else if (tag == kTagTruncate) {
    state.minimum = NumberOr(*argument, 2, kNoMinimum);
    state.maximum = NumberOr(*argument, 3, kNoMaximum);
  } else if (tag == kTagLock) {
    state.lock = NumberOr(*argument, 2, 1);
  } else if (tag == kTagStress) {
    state.stressLow = NumberOr(*argument, 2, 0);
    state.stressHigh = NumberOr(*argument, 3, 1);
    // A zero in the last element switches the stress off and restores the full range 0 to 1; a
    // missing or non-numeric element counts as 1 and leaves it on.
    if (NumberOr(*argument, 4, 1) == 0) {
      state.stressLow = 0;
      state.stressHigh = 1;
    }
  }
  return true;
}

// Per-process buffers of the converted parameters, kept from call to call so that sampling allocates
// nothing once they have grown.
struct Converted {
  double numbers[6] = {};
  int16_t integers[6] = {};
  std::vector<std::byte> arrays[2];
  char text[257] = {};
};

// Text, errors, and missing or empty arguments are refused, and `out` is then left unchanged.
bool ToNumber(const XLOPER* a, double& out) {
  switch (a->xltype & xltypeMask) {
    case xltypeNum: out = a->val.num; return true;
    case xltypeInt: out = a->val.w; return true;
    case xltypeBool: out = a->val.xbool ? 1 : 0; return true;
    default: return false;
  }
}

bool ToInteger(const XLOPER* a, int16_t& out) {
  switch (a->xltype & xltypeMask) {
    case xltypeInt: out = a->val.w; return true;
    case xltypeBool: out = a->val.xbool ? 1 : 0; return true;
    case xltypeNum: {
      const double x = a->val.num;
      // Nothing is rounded or clipped: 2.5 and 40000 are both refused. A NaN fails the first
      // comparison, as it differs from itself.
      if (x != std::trunc(x) || x < -32768 || x > 32767) return false;
      out = static_cast<int16_t>(x);
      return true;
    }
    default: return false;
  }
}

// The pointer leads into the vector's storage and is valid only until the same block is shaped
// again.
FloatingPointArray* Shape(std::vector<std::byte>& block, uint16_t rows, uint16_t columns) {
  block.resize(offsetof(FloatingPointArray, values) + sizeof(double) * rows * columns);
  auto* array = reinterpret_cast<FloatingPointArray*>(block.data());
  array->rows = rows;
  array->columns = columns;
  return array;
}

// Copies the bytes because the values follow two 16-bit sizes and need not be aligned for a
// double.
void Put(FloatingPointArray* array, std::size_t index, double value) {
  std::memcpy(reinterpret_cast<std::byte*>(array->values) + index * sizeof(double), &value, sizeof value);
}

// ArrayToFloatingArray, and the one-element array of a single number.
bool ToArray(const XLOPER* a, std::vector<std::byte>& block, const FloatingPointArray*& out) {
  double single;
  if ((a->xltype & xltypeMask) == xltypeMulti) {
    const uint16_t rows = a->val.array.rows;
    const uint16_t columns = a->val.array.columns;
    FloatingPointArray* array = Shape(block, rows, columns);
    const std::size_t n = std::size_t{rows} * columns;
    // Empty elements count as 0, while a text, boolean or error anywhere in the array makes the
    // whole conversion fail.
    for (std::size_t k = 0; k < n; ++k) {
      const XLOPER& e = a->val.array.lparray[k];
      switch (e.xltype & xltypeMask) {
        case xltypeNum: Put(array, k, e.val.num); break;
        case xltypeInt: Put(array, k, e.val.w); break;
        case xltypeNil: Put(array, k, 0); break;
        default: return false;
      }
    }
    out = array;
    return true;
  }
  if (!ToNumber(a, single)) return false;
  FloatingPointArray* array = Shape(block, 1, 1);
  Put(array, 0, single);
  out = array;
  return true;
}

bool ToText(const XLOPER* a, char (&buffer)[257]) {
  if ((a->xltype & xltypeMask) != xltypeStr || a->val.str == nullptr) return false;
  // The first byte is the length. The cast keeps lengths above 127 from turning negative; the
  // largest, 255, fits the buffer along with the terminator.
  const auto length = static_cast<unsigned char>(a->val.str[0]);
  std::memcpy(buffer, a->val.str + 1, length);
  buffer[length] = '\0';
  return true;
}

// The function type is built from the argument types, so these must match the plain form's
// signature exactly. That is why the text is cast to const char* at the calls: a bare char array
// would be deduced as char*.
template <typename... P>
SampleResultArray* Call(PlainForm plain, int32_t handle, int16_t index, P... parameters) {
  return reinterpret_cast<SampleResultArray* (*)(int32_t, int16_t, P...)>(plain)(handle, index, parameters...);
}

// Converts the parameters by pattern and calls the plain form; null when a conversion fails.
SampleResultArray* ConvertAndCall(ArgumentPattern pattern, PlainForm plain, int32_t handle, int16_t index,
                                  XLOPER* const* p, Converted& c) {
  double* n = c.numbers;
  int16_t* i = c.integers;
  const FloatingPointArray* a0 = nullptr;
  const FloatingPointArray* a1 = nullptr;
  using P = ArgumentPattern;
  switch (pattern) {
    case P::N:
      if (!ToNumber(p[0], n[0])) return nullptr;
      return Call(plain, handle, index, n[0]);
    case P::NN:
      if (!ToNumber(p[0], n[0]) || !ToNumber(p[1], n[1])) return nullptr;
      return Call(plain, handle, index, n[0], n[1]);
    case P::NNN:
      for (int k = 0; k < 3; ++k)
        if (!ToNumber(p[k], n[k])) return nullptr;
      return Call(plain, handle, index, n[0], n[1], n[2]);
    case P::NNNN:
      for (int k = 0; k < 4; ++k)
        if (!ToNumber(p[k], n[k])) return nullptr;
      return Call(plain, handle, index, n[0], n[1], n[2], n[3]);
    case P::NNNNN:
      for (int k = 0; k < 5; ++k)
        if (!ToNumber(p[k], n[k])) return nullptr;
      return Call(plain, handle, index, n[0], n[1], n[2], n[3], n[4]);
    case P::A:
      if (!ToArray(p[0], c.arrays[0], a0)) return nullptr;
      return Call(plain, handle, index, a0);
    case P::I:
      if (!ToInteger(p[0], i[0])) return nullptr;
      return Call(plain, handle, index, i[0]);
    case P::III:
      for (int k = 0; k < 3; ++k)
        if (!ToInteger(p[k], i[k])) return nullptr;
      return Call(plain, handle, index, i[0], i[1], i[2]);
    // Slots are counted per type, not per position: the number is the second argument here but
    // goes into n[0].
    case P::IN:
      if (!ToInteger(p[0], i[0]) || !ToNumber(p[1], n[0])) return nullptr;
      return Call(plain, handle, index, i[0], n[0]);
    case P::NNA:
      if (!ToNumber(p[0], n[0]) || !ToNumber(p[1], n[1]) || !ToArray(p[2], c.arrays[0], a0)) return nullptr;
      return Call(plain, handle, index, n[0], n[1], a0);
    // The two arrays need separate blocks; with a shared one the second conversion would overwrite
    // the first before the call.
    case P::NNAA:
      if (!ToNumber(p[0], n[0]) || !ToNumber(p[1], n[1]) || !ToArray(p[2], c.arrays[0], a0) ||
          !ToArray(p[3], c.arrays[1], a1))
        return nullptr;
      return Call(plain, handle, index, n[0], n[1], a0, a1);
    case P::AA:
      if (!ToArray(p[0], c.arrays[0], a0) || !ToArray(p[1], c.arrays[1], a1)) return nullptr;
      return Call(plain, handle, index, a0, a1);
    case P::T:
      if (!ToText(p[0], c.text)) return nullptr;
      return Call(plain, handle, index, static_cast<const char*>(c.text));
    case P::TN:
      if (!ToText(p[0], c.text) || !ToNumber(p[1], n[0])) return nullptr;
      return Call(plain, handle, index, static_cast<const char*>(c.text), n[0]);
    case P::AI:
      if (!ToArray(p[0], c.arrays[0], a0) || !ToInteger(p[1], i[0])) return nullptr;
      return Call(plain, handle, index, a0, i[0]);
    case P::NNNIIT:
      for (int k = 0; k < 3; ++k)
        if (!ToNumber(p[k], n[k])) return nullptr;
      if (!ToInteger(p[3], i[0]) || !ToInteger(p[4], i[1]) || !ToText(p[5], c.text)) return nullptr;
      return Call(plain, handle, index, n[0], n[1], n[2], i[0], i[1], static_cast<const char*>(c.text));
    case P::NA:
      if (!ToNumber(p[0], n[0]) || !ToArray(p[1], c.arrays[0], a0)) return nullptr;
      return Call(plain, handle, index, n[0], a0);
  }
  return nullptr;
}

// A number as the add-in writes the instance id: the handle taken as a signed 32-bit integer; in an
// accelerator worker also a slot number 0 to 255 (the master's handle, whose id the worker's differs from).
bool IsInstanceId(const XLOPER* a, int32_t handle) {
  if ((a->xltype & xltypeMask) != xltypeNum) return false;
  const double x = a->val.num;
  if (x == static_cast<double>(handle)) return true;
  if (JobId() == 0 || !(std::fabs(x) < 4294967296.0)) return false;
  const auto slot = static_cast<uint32_t>(static_cast<int64_t>(x)) & 0x7FFFFFFFu;
  return slot <= 255;
}

XLOPER& Result() {
  static XLOPER result;
  return result;
}

XLOPER* ErrorResult(uint16_t code) {
  XLOPER& r = Result();
  r.xltype = xltypeErr;
  r.val.err = code;
  return &r;
}

}  // namespace

// The table is indexed by the enumerator's value, not by the order of the switch in
// ConvertAndCall: the 5 for NNNNN stands twelfth. A new pattern needs its count at its own
// position.
int ParameterCount(ArgumentPattern pattern) {
  static constexpr int kCounts[] = {1, 2, 3, 4, 1, 1, 3, 2, 3, 4, 2, 5, 1, 2, 2, 6, 2};
  return kCounts[static_cast<int>(pattern)];
}

// `arguments` must hold the pattern's parameters plus two, plus six more when properties are
// allowed: ten pointers for NN with properties. Failures come back as a #VALUE! cell.
XLOPER* WalkWorksheetArguments(ArgumentPattern pattern, PlainForm plain, bool allowsProperties, XLOPER** arguments) {
  EngineInstanceState* state = AttachedInstance();
  if (state == nullptr) return ErrorResult(xlerrValue);
  const int32_t handle = state->instanceHandle;
  // Taken before a lock property can change the mode; it serves both to restore the mode and to
  // choose the result element.
  const int16_t savedMode = state->samplingMode;

  PropertyState properties;
  const int count = ParameterCount(pattern) + 2 + (allowsProperties ? 6 : 0);
  XLOPER* kept[kMaxArguments];
  int keptCount = 0;
  for (int k = 0; k < count; ++k) {
    // Properties may stand anywhere among the arguments. Removing them closes the gaps, so the id
    // and the parameters can be found by position.
    if (allowsProperties && ClassifyPropertyArgument(arguments[k], properties)) continue;
    kept[keptCount++] = arguments[k];
  }

  int first = 0;
  int16_t callIndex = 0;
  // The id is recognised by its value, and only then are two entries skipped; otherwise the
  // parameters begin at the first kept argument.
  const bool idPresent = keptCount >= 2 && kept[0] != nullptr && IsInstanceId(kept[0], handle);
  if (idPresent) {
    double index = 0;
    // The negated comparison also catches a NaN index.
    if (kept[1] == nullptr || !ToNumber(kept[1], index) || !(std::fabs(index) < 32768)) {
      properties.error = true;
    }
    callIndex = static_cast<int16_t>(index);
    first = 2;
  }
  // Every parameter must be there: the spreadsheet passes absent ones as missing values, which fail.
  const int parameters = ParameterCount(pattern);
  if (keptCount - first < parameters) properties.error = true;
  for (int k = first; k < first + parameters && !properties.error; ++k) {
    if (kept[k] == nullptr) properties.error = true;
  }

  SampleResultArray* record = nullptr;
  if (!properties.error) {
    // A call without an id is bracketed by StartMacro and EndMacro. A failed conversion gives a
    // null record and does not return early, so the closing call is still made.
    if (!idPresent) VXK4_StartMacro(handle);
    if (properties.shift != 0 || properties.minimum != kNoMinimum || properties.maximum != kNoMaximum) {
      if (auto set = reinterpret_cast<pdfSetShiftAndTruncationLimits_fn>(
              DensityEntry(DensityFunction::SetShiftAndTruncationLimits)))
        set(properties.shift, properties.minimum, properties.maximum);
    }
    if (properties.stressLow != 0 || properties.stressHigh != 1) {
      if (auto set = reinterpret_cast<pdfSetStressLimits_fn>(DensityEntry(DensityFunction::SetStressLimits)))
        set(properties.stressLow, properties.stressHigh);
    }
    // The mode belongs to the instance, so it is changed for this one call only and restored right
    // after it, also when the conversion failed.
    if (properties.lock != 0) state->samplingMode = kSamplingTrueExpectedValue;
    static Converted converted;
    record = ConvertAndCall(pattern, plain, handle, callIndex, kept + first, converted);
    state->samplingMode = savedMode;
    if (!idPresent) VXK4_EndMacro(handle);
  }

  // Element 0 is the status and element 1 the sampled value, so a usable record has at least two
  // elements.
  if (record == nullptr || record->rows * record->columns < 2) return ErrorResult(xlerrValue);
  double status;
  std::memcpy(&status, &record->values[0], sizeof status);
  if (status != 0) return ErrorResult(xlerrValue);
  int element = 1;
  // The choice goes by the mode on entry, so a lock property does not affect it. With
  // samplePdfFlag at 1, the cumulative and density modes read element 3 and the value mode element
  // 2; otherwise element 1 is returned.
  if (state->samplePdfFlag == 1) {
    if (savedMode == kSamplingCumulativeAt || savedMode == kSamplingDensityAt) element = 3;
    if (savedMode == kSamplingValueAt) element = 2;
  }
  XLOPER& r = Result();
  r.xltype = xltypeNum;
  std::memcpy(&r.val.num, &record->values[element], sizeof(double));
  return &r;
}

}  // namespace vxk
