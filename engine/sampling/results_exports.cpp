// The results store's exports: put and get as floats, doubles and text; sample values; the outputs of an
// iteration; keeping the samples of all inputs.
#include "vxk/results_store.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "engine_mutexes.h"
#include "instance_table.h"
#include "sampling/result_record.h"
#include "sampling/results_store_operations.h"
#include "sampling/series_reader.h"
#include "sampling_status.h"
#include "stats/sample_result_fills.h"
#include "vxk/value_markers.h"

using namespace vxk;

namespace {

int16_t GetFloats(EngineInstanceState& state, int32_t kind, int32_t sim, int32_t index, int32_t from, int32_t to,
                  float* values, bool applyFilters) {
  // TransferValues takes an exclusive end, so the inclusive `to` grows by one: 0 to 99 becomes end
  // 100. The sum is made in 64 bits and capped, since INT32_MAX + 1 would overflow.
  const int16_t status =
      TransferValues(state, Transfer::Get, kind, sim, from,
                     static_cast<int32_t>(std::min<int64_t>(int64_t{to} + 1, INT32_MAX)), index, values);
  // Without the to >= from test, a `to` two or more below `from` would wrap to a huge span length.
  if (status == kStatusOk && applyFilters && to >= from)
    ApplyResultFilters(state, kind, sim, index, from, {values, static_cast<std::size_t>(to - from) + 1});
  return status;
}

// One value as the text of the string export, with the user's decimal separator.
std::string_view FormatValue(float value, char decimalSeparator, char (&buffer)[64]) {
  // Both markers are stored as floats, so they are caught before the number formats see them.
  if (isErrorValue(value)) return "Error";
  if (isFilteredValue(value)) return "Filtered";
  const double x = value;
  // 3 gives "3", 2.5 gives "2.50000" and 2e10 gives "2E+10". Floats of 1e8 or more have no
  // fraction, so %.5G is reached only from 1e10 up.
  const char* format = (x == std::trunc(x) && x < 1e10) ? "%.0f" : (std::fabs(x) >= 1e8 ? "%.5G" : "%.5f");
  const int length = std::snprintf(buffer, sizeof buffer, format, x);
  // snprintf returns the length it wanted, or a negative number on failure; the clamp keeps the
  // view inside the 63 characters before the terminator.
  std::string_view text(buffer, static_cast<std::size_t>(std::clamp(length, 0, 63)));
  if (char* point = static_cast<char*>(std::memchr(buffer, '.', text.size()))) *point = decimalSeparator;
  return text;
}

}  // namespace

// `to` is inclusive. Iterations past the run's count are left out: 90 to 110 in a run of 100
// stores the first ten values.
int16_t VXK4_PutFloatInputOrOutputData(int32_t, int32_t kind, int32_t sim, int32_t index, int32_t from, int32_t to,
                                       const float* values) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return kStatusParameterError;
  // The cast is needed because one buffer type serves both directions; a Put only reads from it.
  return TransferValues(*state, Transfer::Put, kind, sim, from,
                        static_cast<int32_t>(std::min<int64_t>(int64_t{to} + 1, INT32_MAX)), index,
                        const_cast<float*>(values));
}

// Goes across series at one iteration: values[k] belongs to series index + k. PutIterationValues
// wants the iteration before index and count, and all are int32_t, so a swapped argument would
// still compile.
int16_t VXK4_PutFloatIterationData(int32_t, int32_t kind, int32_t sim, int32_t index, int32_t count, int32_t iteration,
                                   const float* values) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return kStatusParameterError;
  return PutIterationValues(*state, kind, sim, iteration, index, count, values);
}

// With the current simulation at iteration 40, reading 0 to 99 gives 41 values from the store and
// error markers for the rest.
int16_t VXK4_GetFloatInputOrOutputData(int32_t, int32_t kind, int32_t sim, int32_t index, int32_t from, int32_t to,
                                       float* values, int16_t applyFilters) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return kStatusParameterError;
  return GetFloats(*state, kind, sim, index, from, to, values, applyFilters != 0);
}

int16_t VXK4_GetDoubleInputOrOutputData(int32_t, int32_t kind, int32_t sim, int32_t index, int32_t from, int32_t to,
                                        double* values, int16_t applyFilters) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return kStatusParameterError;
  // The floats land in the front half of the caller's doubles and are widened in place from the back.
  auto* floats = reinterpret_cast<float*>(values);
  const int16_t status = GetFloats(*state, kind, sim, index, from, to, floats, applyFilters != 0);
  if (status != kStatusOk) return status;
  // Back to front, because double i covers floats 2i and 2i + 1: starting at 0 would overwrite
  // float 1 before it is read.
  for (int64_t i = int64_t{to} - from; i >= 0; --i) {
    float x;
    std::memcpy(&x, floats + i, sizeof x);
    const double wide = widenValue(x);
    std::memcpy(values + i, &wide, sizeof wide);
  }
  return kStatusOk;
}

// Filters always apply here. `size` includes the terminator, while `length` leaves it out and is
// written only on success.
int16_t VXK4_GetStringInputOrOutputData(int32_t, int32_t kind, int32_t sim, int32_t index, int32_t from, int32_t to,
                                        char* text, int32_t size, int32_t* length) {
  EngineInstanceState* state = AttachedInstance();
  if (!state || !text || size < 1) return kStatusParameterError;
  std::vector<float> values;
  try {
    values.resize(static_cast<std::size_t>(std::max<int64_t>(int64_t{to} - from + 1, 0)));
  } catch (const std::bad_alloc&) {
    return kStatusOutOfMemory;
  }
  const int16_t status = GetFloats(*state, kind, sim, index, from, to, values.data(), true);
  if (status != kStatusOk) return status;
  std::size_t used = 0;
  char buffer[64];
  for (float value : values) {
    const std::string_view item = FormatValue(value, state->decimalSeparator, buffer);
    // Room for the item, its '\r' and the final terminator: "Error" alone needs 7 bytes. When the
    // next item does not fit, the text ends after the last whole one.
    if (used + item.size() + 1 + 1 > static_cast<std::size_t>(size)) {
      text[used] = '\0';
      return kStatusArraySizeError;
    }
    std::memcpy(text + used, item.data(), item.size());
    used += item.size();
    text[used++] = '\r';
  }
  text[used] = '\0';
  if (length) *length = static_cast<int32_t>(used);
  return kStatusOk;
}

SampleResultArray* VXK_GetSampleValue(int32_t, int16_t sim, int16_t index, int32_t from, int32_t to) {
  // Unsorted and with markers kept, so that a value's position is still its iteration number.
  const SeriesValues series(kInputSeries, sim, index, false, false, kAnyFilterMask);
  int16_t status = series.status();
  if (status == kStatusOk && series.values().empty()) status = kStatusNoValidData;
  std::span<const float> values;
  if (status == kStatusOk && from >= 0) {
    // With 100 values, 90 to 200 gives the last ten; a `from` of 150 gives an empty span.
    const int64_t last = std::min<int64_t>(to, static_cast<int64_t>(series.values().size()) - 1);
    values = series.values().subspan(std::min<std::size_t>(from, series.values().size()),
                                     static_cast<std::size_t>(std::max<int64_t>(last - from + 1, 0)));
  }
  stats::fillCellDataResult(status, values, ProcessResultRecord());
  // The record is shared, so a caller must take what it needs before the next call refills it.
  return &ProcessResultRecord();
}

// Must precede an iteration's first output range: StoreOutputRange advances this index for each
// value and does not reset it.
int16_t VXK4_StartOutput(int32_t) {
  if (EngineInstanceState* state = AttachedInstance()) state->nextOutputIndex = 0;
  return kStatusOk;
}
int16_t VXK_StartOutput(int32_t inst) { return VXK4_StartOutput(inst); }

int16_t VXK4_OutputRange(int32_t, FloatingPointArray* values, int16_t mode) {
  EngineInstanceState* state = AttachedInstance();
  if (!state || !values) return kStatusParameterError;
  // A positive mode stores a single value, the second for mode 2, else the first. The caller's
  // array is itself cut to 1 by 1, so the range uses up one output index.
  if (mode > 0) {
    const int needed = mode == 2 ? 2 : 1;
    if (int64_t{values->rows} * values->columns < needed) return kStatusArraySizeError;
    if (mode == 2) values->values[0] = values->values[1];
    values->rows = 1;
    values->columns = 1;
  }
  return StoreOutputRange(*state, *values);
}
int16_t VXK_OutputRange(int32_t inst, FloatingPointArray* values, int16_t mode) {
  return VXK4_OutputRange(inst, values, mode);
}

// Nothing is left to do, as StoreOutputRange has already written the values.
int16_t VXK4_EndOutput(int32_t) { return kStatusOk; }
int16_t VXK4_EndRecalc(int32_t inst) { return VXK4_EndOutput(inst); }
int16_t VXK_EndOutput(int32_t inst) { return VXK4_EndOutput(inst); }
int16_t VXK_EndRecalc(int32_t inst) { return VXK4_EndOutput(inst); }
int16_t VXK_EndSaveSamples(int32_t inst) { return VXK4_EndOutput(inst); }

int16_t VXK_StartSaveSamples(int32_t) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return kStatusParameterError;
  // Taken before the update, to tell below whether the store's layout changes.
  const int32_t before = state->savedInputCount;
  {
    // Held for the two fields only; CloseResultsStore and CreateResultsStore take this mutex
    // themselves.
    EngineMutexLock lock(EngineMutex::ResultsMmf);
    state->saveInputSamplesMode = 2;
    state->savedInputCount = state->inputCount;
  }
  // Outputs lie behind the saved inputs, so a new count moves them: with 100 iterations, going
  // from 0 to 3 inputs shifts the first output from position 0 to 300. An equal count keeps the
  // store as it is.
  if (state->savedInputCount == before) return kStatusOk;
  CloseResultsStore(*state);
  return CreateResultsStore(*state);
}
