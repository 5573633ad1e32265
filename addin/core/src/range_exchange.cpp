// The range exchange: up to three sets of worksheet ranges whose cells a caller reads into, or writes from,
// one array of doubles per call. Writing measures, while it runs, whether whole blocks or single changed
// cells give more calls per second, and keeps the faster.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <vexa/win/clock.h>

#include "call_excel.h"
#include "exports.h"
#include "range_exchange.h"
#include "reference_text.h"

namespace kestra {
namespace {

constexpr int kSetCount = 3;
// Also the size of valueBuffer. An area's columns fit a uint8_t, so it is at most 256 wide and a
// block holds at least one whole row; a smaller value could make rowsPerBlock 0 and the loop in
// WriteBlocks endless.
constexpr int kBlockCells = 256;
constexpr uint32_t kMeasureMs = 5000;

constexpr int16_t kSetNotAllocated = -1;
// Also the answer to a range text that does not resolve to a reference.
constexpr int16_t kWriteRefused = -2;
constexpr int16_t kBadIndexOrReadRefused = -3;

struct RangeSet {
  std::vector<XLOPER> rangeRefs;    // one reference per range; xltypeNil until defined
  std::vector<XLOPER> valueBuffer;  // the array of one block write
  int16_t rangeCount = 0;
  double setCalls = 0;
  bool measuring = false;
  double nextMeasureAt = 0;
  double measureStartCalls = 0;
  uint32_t measureStartTick = 0;
  bool cellByCell = true;
  // Write calls per millisecond of the method kept last; 0 until the first measurement ends, so
  // the method tried first is kept.
  double bestRate = 0;

  // The buffer is filled for a count above 0 and emptied by FreeSet, so it doubles as the sign
  // that the set is in use.
  bool allocated() const { return !valueBuffer.empty(); }
};

RangeSet sets[kSetCount];
TickSource tickSource = nullptr;

uint32_t Now() { return tickSource ? tickSource() : vexa::win::tickCount(); }

RangeSet* SetAt(int index) { return index >= 0 && index < kSetCount ? &sets[index] : nullptr; }

// rangeCount keeps its old value here, so callers test allocated() before they rely on it.
void FreeSet(RangeSet& set) {
  for (XLOPER& reference : set.rangeRefs) FreeXloper(&reference);
  set.rangeRefs.clear();
  set.valueBuffer.clear();
}

// A logical TRUE reads as -1, not 1; texts, errors and empty cells read as 0.
double XloperValueToDouble(const XLOPER& value) {
  switch (TypeOf(value)) {
    case xltypeNum: return value.val.num;
    case xltypeBool: return value.val.xbool ? -1.0 : 0.0;
    case xltypeInt: return value.val.w;
    default: return 0.0;
  }
}

// A one-area reference of the range's sheet.
XLOPER AreaReference(const XLOPER& range, XLMREF& area) {
  // The result points at `area` without copying it, so the caller's variable must outlive each use
  // of the reference.
  XLOPER reference{};
  reference.xltype = xltypeRef;
  reference.val.mref.lpmref = &area;
  reference.val.mref.idSheet = range.val.mref.idSheet;
  return reference;
}

bool SetSucceeded(int code, XLOPER& result) {
  const bool done = code == xlretSuccess && TypeOf(result) == xltypeBool && result.val.xbool != 0;
  FreeXloper(&result);
  return done;
}

// Chooses the write method: every measurement tries the other method for 5 seconds of calls and keeps it
// when it made more calls per millisecond; the next one starts when the calls have doubled.
void ChooseWriteMethod(RangeSet& set) {
  // A set begins with cellByCell true, so its first write flips to blocks. If 1000 calls are
  // counted when 5001 ms have passed, the rate is about 0.2 against a best of 0, blocks stay, and
  // single cells are tried once 2000 calls are counted.
  const uint32_t now = Now();
  if (!set.measuring && set.setCalls >= set.nextMeasureAt) {
    set.measuring = true;
    set.measureStartTick = now;
    set.measureStartCalls = set.setCalls;
    set.cellByCell = !set.cellByCell;
  } else if (set.measuring && now - set.measureStartTick > kMeasureMs) {
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps past zero, and
    // the test above rules out a division by zero.
    const double rate = (set.setCalls - set.measureStartCalls) / double(now - set.measureStartTick);
    if (rate <= set.bestRate)
      set.cellByCell = !set.cellByCell;
    else
      set.bestRate = rate;
    set.nextMeasureAt = 2 * set.setCalls;
    set.measuring = false;
  }
}

int16_t WriteBlocks(RangeSet& set, const double*& values) {
  for (const XLOPER& range : set.rangeRefs) {
    // A range not yet defined is skipped and takes no values, so the caller's array holds the
    // defined ranges back to back.
    if (TypeOf(range) != xltypeRef) continue;
    const XLMREF& areas = *range.val.mref.lpmref;
    for (uint16_t a = 0; a < areas.count; ++a) {
      const XLREF& area = areas.reftbl[a];
      const int columns = area.colLast - area.colFirst + 1;
      // For 10 columns a block takes 256 / 10 = 25 rows: rows 0 to 59 go out as 0-24, 25-49 and
      // 50-59, the last block being cut at rwLast.
      const int rowsPerBlock = kBlockCells / columns;
      for (int first = area.rwFirst; first <= area.rwLast; first += rowsPerBlock) {
        const int last = std::min<int>(first + rowsPerBlock - 1, area.rwLast);
        const int cells = (last - first + 1) * columns;
        // Only the number is set, because KestraSetNumRanges gave each element its type. The
        // values run row by row, as an xltypeMulti array lays them out.
        for (int i = 0; i < cells; ++i) set.valueBuffer[i].val.num = *values++;
        XLMREF block{1, {{uint16_t(first), uint16_t(last), area.colFirst, area.colLast}}};
        XLOPER reference = AreaReference(range, block);
        XLOPER array{};
        array.xltype = xltypeMulti;
        array.val.array = {set.valueBuffer.data(), uint16_t(last - first + 1), uint16_t(columns)};
        XLOPER result{};
        if (!SetSucceeded(CallExcel(xlSet, &result, 2, &reference, &array), result)) return kWriteRefused;
      }
    }
  }
  return 0;
}

// Takes the values in the same order as WriteBlocks, so the method can change between two calls
// without any change to the caller's array.
int16_t WriteChangedCells(RangeSet& set, const double*& values) {
  for (const XLOPER& range : set.rangeRefs) {
    if (TypeOf(range) != xltypeRef) continue;
    const XLMREF& areas = *range.val.mref.lpmref;
    for (uint16_t a = 0; a < areas.count; ++a) {
      const XLREF& area = areas.reftbl[a];
      for (int row = area.rwFirst; row <= area.rwLast; ++row) {
        for (int column = area.colFirst; column <= area.colLast; ++column) {
          const double value = *values++;
          XLMREF cellArea{1, {{uint16_t(row), uint16_t(row), uint8_t(column), uint8_t(column)}}};
          XLOPER cell = AreaReference(range, cellArea);
          XLOPER current{};
          const bool read = CallExcel(xlCoerce, &current, 1, &cell) == xlretSuccess;
          // The type must match too: an empty cell would convert to 0, yet a 0 still has to be
          // written there.
          const bool same = read && TypeOf(current) == xltypeNum && XloperValueToDouble(current) == value;
          FreeXloper(&current);
          if (same) continue;
          XLOPER result{};
          if (!SetSucceeded(CallExcel(xlSet, &result, 2, &cell, MakeTempNumber(value)), result)) return kWriteRefused;
        }
      }
    }
  }
  return 0;
}

// Each area is read in one call, in the order in which the writes take the values.
int16_t ReadRanges(RangeSet& set, double* values) {
  for (XLOPER& range : set.rangeRefs) {
    if (TypeOf(range) != xltypeRef) continue;
    const XLMREF& areas = *range.val.mref.lpmref;
    for (uint16_t a = 0; a < areas.count; ++a) {
      XLMREF one{1, {areas.reftbl[a]}};
      XLOPER area = AreaReference(range, one);
      XLOPER read{};
      if (CallExcel(xlCoerce, &read, 1, &area) != xlretSuccess) {
        FreeXloper(&read);
        return kBadIndexOrReadRefused;
      }
      // A single cell comes back as a plain value, a larger area as an array, row by row.
      if (TypeOf(read) == xltypeMulti) {
        const int count = read.val.array.rows * read.val.array.columns;
        for (int i = 0; i < count; ++i) *values++ = XloperValueToDouble(read.val.array.lparray[i]);
      } else {
        *values++ = XloperValueToDouble(read);
      }
      FreeXloper(&read);
    }
  }
  return 0;
}

}  // namespace
}  // namespace kestra

using kestra::RangeSet;

// Starts the set afresh, without ranges or measurements. A count of 0 or less only frees it, after
// which the other exports answer kSetNotAllocated.
int16_t KestraSetNumRanges(int32_t setIndex, int16_t count) {
  RangeSet* set = kestra::SetAt(int16_t(setIndex));
  if (set == nullptr) return kestra::kSetNotAllocated;
  kestra::FreeSet(*set);
  if (count <= 0) return 0;
  XLOPER undefined{};
  undefined.xltype = xltypeNil;
  set->rangeRefs.assign(std::size_t(count), undefined);
  XLOPER number{};
  number.xltype = xltypeNum;
  set->valueBuffer.assign(kestra::kBlockCells, number);
  set->rangeCount = count;
  set->setCalls = set->nextMeasureAt = set->bestRate = 0;
  set->measuring = false;
  set->cellByCell = true;
  return 0;
}

int16_t KestraDefineRangeAddr(int16_t setIndex, int16_t index, const char* text) {
  RangeSet* set = kestra::SetAt(setIndex);
  if (set == nullptr || !set->allocated()) return kestra::kSetNotAllocated;
  if (index < 0 || index >= set->rangeCount) return kestra::kBadIndexOrReadRefused;
  XLOPER reference{};
  // TEXTREF takes a reference text or a defined name of a range alike.
  if (text == nullptr || !kestra::TryTextToReference(text, &reference)) {
    return kestra::kWriteRefused;
  }
  // An xltypeSRef names no sheet, while the reads and writes need idSheet and take xltypeRef only,
  // so it is coerced to the full form.
  if (kestra::TypeOf(reference) == xltypeSRef) {
    XLOPER full{};
    const int code = kestra::CallExcel(xlCoerce, &full, 2, &reference, kestra::MakeTempInt(xltypeRef));
    kestra::FreeXloper(&reference);
    if (code != xlretSuccess || kestra::TypeOf(full) != xltypeRef) {
      kestra::FreeXloper(&full);
      return kestra::kWriteRefused;
    }
    reference = full;
  }
  // A range defined again gives its old reference back, so that nothing the spreadsheet made is lost.
  kestra::FreeXloper(&set->rangeRefs[std::size_t(index)]);
  set->rangeRefs[std::size_t(index)] = reference;
  return 0;
}

// `mode` 0 reads into `values`, any other value writes from it; the array needs one double per
// cell of the defined ranges.
int16_t KestraGetSetRange(int16_t setIndex, int16_t mode, double* values) {
  RangeSet* set = kestra::SetAt(setIndex);
  if (set == nullptr || !set->allocated()) return kestra::kSetNotAllocated;
  if (mode == 0) return kestra::ReadRanges(*set, values);
  kestra::ChooseWriteMethod(*set);
  set->setCalls += 1;
  const double* next = values;
  return set->cellByCell ? kestra::WriteChangedCells(*set, next) : kestra::WriteBlocks(*set, next);
}

namespace kestra {

void SetRangeExchangeTickSource(TickSource source) { tickSource = source; }

bool RangeExchangeWritesCellByCell(int setIndex) {
  const RangeSet* set = SetAt(setIndex);
  return set != nullptr && set->cellByCell;
}

}  // namespace kestra
