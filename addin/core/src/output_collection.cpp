/*
 * Gets the output cells' values out of the spreadsheet after a recalculation and into the engine,
 * by one of two routes. PrepareOutputBlocks turns the engine's output list into rectangles, and
 * CollectOutputsByBlock then reads each with one coercion and stores the whole iteration in one
 * call, so the blocks must be prepared first. CollectOutputsByAddress evaluates address texts
 * instead and streams the values through a shared buffer between the engine's start and end calls.
 * Both routes reset and fill the one OutputError report, while CollectCellRefTargets stores its
 * values without touching it.
 */
#include "output_collection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "addin_state.h"
#include "call_excel.h"
#include "engine_binding.h"
#include "run_state.h"
#include "spreadsheet_calls.h"
#include "vxk/floating_point_array.h"
#include "vxk/model_info.h"
#include "vxk/results_store.h"
#include "vxk/value_markers.h"

namespace kestra {
namespace {

// A cell's value that is no number goes to the engine as a value no float holds, stored as the error marker.
constexpr double kOutOfRangeValue = 1e39;
constexpr std::size_t kAddressChars = 259;
constexpr int16_t kOutputs = 1;
constexpr int16_t kTargets = 2;

// A cell packs its row in the high 16 bits and its column in the low 16: 131075 is 2 x 65536 + 3,
// so row 2, column 3, both 0-based.
uint32_t RowOf(uint32_t cell) { return cell >> 16; }
uint32_t ColumnOf(uint32_t cell) { return cell & 0xFFFF; }

// The buffer handed to VXK4_OutputRange: two 16-bit counts, then 250 packed doubles.
struct alignas(8) OutputValueBuffer {
  unsigned char bytes[4 + kOutputBatch * sizeof(double)];
  FloatingPointArray* array() { return reinterpret_cast<FloatingPointArray*>(bytes); }
};
OutputValueBuffer outputValues;

// A value read from a cell: its single-precision number, or the error marker.
bool UsableNumber(const XLOPER& value, float* out) {
  // A number that fails isStorableValue falls through to the error marker, as do text, booleans,
  // error values and empty cells, so *out is set on every path.
  if (TypeOf(value) == xltypeNum && vxk::isStorableValue(value.val.num)) {
    *out = static_cast<float>(value.val.num);
    return true;
  }
  if (TypeOf(value) == xltypeInt) {
    *out = value.val.w;
    return true;
  }
  *out = vxk::kErrorFloat;
  return false;
}

void NoteError(const std::string& text, int32_t index) {
  OutputErrorReport& report = OutputError();
  // The first bad value of a collection wins; later ones leave the report alone until the next
  // collection lowers the flag.
  if (report.flag) return;
  report.flag = true;
  report.text = text;
  report.index = index;
}

// A reference value for a rectangle of a sheet; `area` must outlive the value.
XLOPER BlockReference(const OutputBlock& block, XLMREF* area) {
  area->count = 1;
  area->reftbl[0].rwFirst = static_cast<uint16_t>(RowOf(block.firstCell));
  area->reftbl[0].rwLast = static_cast<uint16_t>(RowOf(block.lastCell));
  // The narrowing loses nothing for blocks built by PrepareOutputBlocks, whose rows and columns
  // were read from these same XLREF fields.
  area->reftbl[0].colFirst = static_cast<uint8_t>(ColumnOf(block.firstCell));
  area->reftbl[0].colLast = static_cast<uint8_t>(ColumnOf(block.lastCell));
  XLOPER reference{};
  reference.xltype = xltypeRef;
  reference.val.mref.lpmref = area;
  reference.val.mref.idSheet = block.sheetId;
  return reference;
}

// TEXTREF(text, TRUE) coerced to an external reference; false when the text names none.
bool TextToExternalReference(const char* text, XLOPER* out) {
  XLOPER found{};
  CallExcel(xlfTextref, &found, 2, MakeTempString(text), MakeTempBool(1));
  // Asking for xltypeRef gives a reference that carries its sheet id, which the blocks need
  // because outputs may lie on several sheets.
  const bool ok =
      CallExcel(xlCoerce, out, 2, &found, MakeTempInt(xltypeRef)) == xlretSuccess && TypeOf(*out) == xltypeRef;
  FreeXloper(&found);
  // On success the caller owns *out and must free it; on failure it has been freed here.
  if (!ok) FreeXloper(out);
  return ok;
}

int32_t Handle() { return Addin().engineHandle; }

}  // namespace

std::vector<OutputBlock>& OutputBlockList() {
  static std::vector<OutputBlock> blocks;
  return blocks;
}

std::vector<std::string>& OutputAddressList() {
  static std::vector<std::string> addresses;
  return addresses;
}

OutputErrorReport& OutputError() {
  static OutputErrorReport report;
  return report;
}

void ClearOutputBlocks() { OutputBlockList().clear(); }

// Works in two passes over one list: first one single-cell entry per output, in the engine's
// order, then an in-place merge of neighbours. Only outputs that follow each other in that order
// are merged, so reading the blocks in sequence gives the values in output order.
int16_t PrepareOutputBlocks() {
  std::vector<OutputBlock>& list = OutputBlockList();
  list.clear();
  int32_t inputs = 0, outputs = 0;
  int16_t status = ENGINE(VXK4_GetNumInputsAndOutputs)(Handle(), 1, &inputs, &outputs);
  if (status != 0) return status;
  list.assign(static_cast<std::size_t>(std::max(outputs, 0)), OutputBlock{0, 0, 0, 0});
  std::string address(VXK_MODEL_INFO_ADDRESS_BUFFER, '\0');
  for (int32_t k = 0; k < outputs; ++k) {
    int32_t workbook = 0, sheet = 0, cell = 0;
    status = ENGINE(VXK4_GetOrderedOutputInfo)(Handle(), 1, k, &workbook, &sheet, &cell, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (status == 0)
      status = ENGINE(VXK4_GetWorkbookSheetCellFullyQualifiedCellAddress)(Handle(), 1, workbook, sheet, cell,
                                                                          address.data());
    if (status != 0) break;
    XLOPER reference{};
    if (!TextToExternalReference(address.c_str(), &reference)) continue;
    const XLREF& area = reference.val.mref.lpmref->reftbl[0];
    const uint32_t first = uint32_t(area.rwFirst) * 65536 + area.colFirst;
    list[k] = OutputBlock{reference.val.mref.idSheet, first, first, 1};
    FreeXloper(&reference);
  }
  // Merge runs to the right along a row, or downwards along a column, into blocks of at most 256.
  std::size_t written = 0;
  for (std::size_t i = 0; i < list.size();) {
    const OutputBlock start = list[i];
    std::size_t j = i + 1;
    if (j < list.size() && list[j].sheetId == start.sheetId) {
      // The second cell settles the direction of the run. When it repeats the first cell, both
      // flags are true, the row test then wants the next column and fails, and the duplicate
      // starts a block of its own.
      const bool sameRow = RowOf(list[j].firstCell) == RowOf(start.firstCell);
      const bool sameColumn = ColumnOf(list[j].firstCell) == ColumnOf(start.firstCell);
      while (j < list.size() && list[j].sheetId == start.sheetId) {
        const uint32_t step = static_cast<uint32_t>(j - i);
        // The cell must lie exactly step places from the start: after a start in column 3, the
        // entry with step 2 must be in column 5 of the same row. A gap or a turn ends the run.
        const bool next = sameRow ? RowOf(list[j].firstCell) == RowOf(start.firstCell) &&
                                        ColumnOf(list[j].firstCell) == ColumnOf(start.firstCell) + step
                                  : sameColumn && ColumnOf(list[j].firstCell) == ColumnOf(start.firstCell) &&
                                        RowOf(list[j].firstCell) == RowOf(start.firstCell) + step;
        if (!next) break;
        ++j;
      }
    }
    // A run longer than the limit is split: 300 adjacent outputs give a block of 256, then i moves
    // to 256 and the scan finds the remaining 44.
    const std::size_t m = std::min<std::size_t>(j - i, kMaxBlockOutputs);
    // The merge can reuse the list because written never passes i, so no entry still to be read is
    // overwritten.
    list[written++] = OutputBlock{start.sheetId, start.firstCell, list[i + m - 1].lastCell, uint32_t(m)};
    i += m;
  }
  list.resize(written);
  // After an engine error the loop above stops early, yet the merge still runs over the unfilled
  // entries, so the list has meaning only when this is 0.
  return status;
}

int16_t CollectOutputsByBlock() {
  OutputError().flag = false;
  const RunState& run = Run();
  // The iteration's values of every output in output order, stored with one engine call (one hold of the
  // results mutex) instead of one per value.
  static std::vector<float> values;
  values.clear();
  for (const OutputBlock& block : OutputBlockList()) {
    XLMREF area;
    XLOPER reference = BlockReference(block, &area);
    XLOPER answer{};
    CallExcel(xlCoerce, &answer, 1, &reference);
    const uint32_t m = block.count;
    const std::size_t first = values.size();
    // Every block takes its full count of slots, preset to the error marker, so an unreadable
    // block cannot shift the values of later outputs. Blocks of 3 and 2 outputs start at 0 and 3.
    values.resize(first + m, vxk::kErrorFloat);
    // Taken after the resize, which may move the vector's storage.
    float* blockValues = values.data() + first;
    int32_t badIndex = -1;
    // Several cells come back as an array, a single cell as a plain value. An array of another
    // size is not used at all: its slots keep the marker and index 0 is reported.
    if (TypeOf(answer) == xltypeMulti && uint32_t(answer.val.array.rows) * answer.val.array.columns == m) {
      for (uint32_t e = 0; e < m; ++e)
        if (!UsableNumber(answer.val.array.lparray[e], &blockValues[e]) && badIndex < 0) badIndex = int32_t(e);
    } else if (m == 1 && TypeOf(answer) != xltypeMulti) {
      if (!UsableNumber(answer, &blockValues[0])) badIndex = 0;
    } else {
      badIndex = 0;
    }
    if (badIndex >= 0 && !OutputError().flag) {
      NoteError(FormatReferenceText(&reference).c_str(), badIndex);
    }
    FreeXloper(&answer);
  }
  if (values.empty()) return 0;
  return ENGINE(VXK4_PutFloatIterationData)(Addin().engineHandle, kOutputs, run.driverSimulation, 0,
                                            static_cast<int32_t>(values.size()), run.driverIteration, values.data());
}

// Append adds one value and falls through to the send when the buffer reaches kOutputBatch, so the
// 250th value goes out at once. Any mode other than reset and append sends what is held; value is
// read only when appending, so it may be null otherwise.
int16_t BufferOutputValue(const XLOPER* value, int16_t mode) {
  FloatingPointArray* buffer = outputValues.array();
  if (mode == kBufferReset) {
    buffer->rows = 1;
    buffer->columns = 0;
    return 0;
  }
  if (mode == kBufferAppend) {
    double number = kOutOfRangeValue;
    if (TypeOf(*value) == xltypeNum) number = value->val.num;
    if (TypeOf(*value) == xltypeInt) number = value->val.w;
    // Copied as bytes because the packed doubles begin 4 bytes into the buffer, off their natural
    // alignment.
    std::memcpy(buffer->values + buffer->columns, &number, sizeof number);
    if (++buffer->columns < kOutputBatch) return 0;
  }
  int16_t status = 0;
  // An empty buffer makes no engine call, as when the output count is an exact multiple of 250 and
  // the last batch has already gone.
  if (buffer->columns > 0) status = ENGINE(VXK4_OutputRange)(Addin().engineHandle, buffer, 0);
  buffer->rows = 1;
  buffer->columns = 0;
  return status;
}

int16_t CollectOutputsByAddress() {
  OutputErrorReport& report = OutputError();
  report.flag = false;
  int16_t status = ENGINE(VXK4_StartOutput)(Addin().engineHandle);
  if (status != 0) return status;
  BufferOutputValue(nullptr, kBufferReset);
  auto outOfRange = [](const XLOPER& v) {
    return !(TypeOf(v) == xltypeInt || (TypeOf(v) == xltypeNum && vxk::isStorableValue(v.val.num)));
  };
  for (const std::string& address : OutputAddressList()) {
    const std::string text = address.substr(0, kAddressChars);
    // The text follows the current address until a bad value raises the flag, which freezes it at
    // the address that failed.
    if (!report.flag) report.text = text;
    XLOPER evaluated{}, answer{};
    // Evaluating the text may give a reference; the coercion after it fetches the cell values, and
    // an address covering several cells adds them all, row by row.
    CallExcel(xlfEvaluate, &evaluated, 1, MakeTempString(text.c_str()));
    CallExcel(xlCoerce, &answer, 1, &evaluated);
    if (TypeOf(answer) == xltypeMulti) {
      const int32_t n = int32_t(answer.val.array.rows) * answer.val.array.columns;
      for (int32_t e = 0; e < n && status == 0; ++e) {
        const XLOPER& element = answer.val.array.lparray[e];
        status = BufferOutputValue(&element, kBufferAppend);
        if (outOfRange(element) && !report.flag) {
          report.index = e;
          report.flag = true;
        }
      }
    } else {
      status = BufferOutputValue(&answer, kBufferAppend);
      if (outOfRange(answer) && !report.flag) {
        report.index = 0;
        report.flag = true;
      }
    }
    FreeXloper(&answer);
    FreeXloper(&evaluated);
    if (status != 0) return status;
  }
  status = BufferOutputValue(nullptr, kBufferSend);
  // The output is closed even when the last send failed, but that earlier status is the one
  // returned.
  const int16_t end = ENGINE(VXK4_EndOutput)(Addin().engineHandle);
  return status != 0 ? status : end;
}

int16_t CollectCellRefTargets() {
  const RunState& run = Run();
  int32_t count = 0;
  int16_t status = ENGINE(VXK4_SetGetNumCellRefFunctionTargets)(Addin().engineHandle, 1, 1, &count);
  std::string text;  // most models have no targets: no buffer made each iteration
  if (count > 0) text.assign(VXK_MODEL_INFO_TEXT_BUFFER, '\0');
  for (int32_t i = 0; i < count && status == 0; ++i) {
    status = ENGINE(VXK4_SetGetCellRefFunctionTarget)(Addin().engineHandle, 1, 1, i, text.data());
    if (status != 0) break;
    float value = vxk::kErrorFloat;
    XLOPER found{}, number{};
    CallExcel(xlfTextref, &found, 2, MakeTempString(text.c_str()), MakeTempBool(1));
    // The spreadsheet is asked for a number here, so UsableNumber judges the result of the
    // conversion and not the cell's own type as in the output collections.
    CallExcel(xlCoerce, &number, 2, &found, MakeTempInt(xltypeNum));
    // The result is ignored on purpose of storage: an unusable target is still stored, as the
    // error marker.
    UsableNumber(number, &value);
    FreeXloper(&number);
    FreeXloper(&found);
    status = ENGINE(VXK4_PutFloatInputOrOutputData)(Addin().engineHandle, kTargets, run.driverSimulation, i,
                                                    run.driverIteration, run.driverIteration, &value);
  }
  return status;
}

}  // namespace kestra
