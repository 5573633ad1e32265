// The serialised form of a model-information set (the review stream's and the add-in's copies): the tree
// parent before child, each level's count before its items.
#include "byte_transfer.h"
#include "instance_table.h"
#include "model_info_set.h"
#include "modelinfo_status.h"
#include "vxk/model_info.h"

using namespace vxk;
using namespace vxk::modelinfo;

namespace {

// The order of the puts is the format: ReadInputs must take the same fields with the same widths
// in the same order. The path comes by value, so counting up its item leaves the caller's path
// alone.
int16_t WriteInputs(EngineInstanceState& state, int set, ItemPath path, int32_t count, ByteWriter& out) {
  for (path.item = 0; path.item < count; ++path.item) {
    InputInfo input;
    // With true, an input that uses its cell's default name is written under that name, and
    // ReadInputs then stores it as the input's own name. The useCellDefaultName field travels as
    // well, so a later read can still follow the cell.
    if (int16_t status = GetInput(state, set, path, true, input)) return status;
    // The chain stops at the first put that fails, so no later field is written after a missing
    // one.
    bool ok = out.putInt32(input.orderNumber) && out.putInt32(input.formulaStart) && out.putInt32(input.formulaEnd) &&
              out.putText(input.name) && out.putInt16(input.useCellDefaultName) && out.putInt16(input.collect) &&
              out.putText(input.correlationRange) && out.putText(input.correlationInstance) &&
              out.putText(input.correlationPosition) && out.putText(input.correlationId);
    if (!ok) return kWriteError;
  }
  return kOk;
}

// Must stay in step with ReadOutputs. Here two 16-bit fields stand before the name and
// useCellDefaultName comes last, so an output cannot be read as an input.
int16_t WriteOutputs(EngineInstanceState& state, int set, ItemPath path, int32_t count, ByteWriter& out) {
  for (path.item = 0; path.item < count; ++path.item) {
    OutputInfo output;
    if (int16_t status = GetOutput(state, set, path, true, output)) return status;
    bool ok = out.putInt32(output.orderNumber) && out.putInt32(output.formulaStart) &&
              out.putInt32(output.formulaEnd) && out.putInt16(output.inRange) && out.putInt16(output.outputFlag2) &&
              out.putText(output.name) && out.putText(output.rangeName) && out.putInt32(output.positionInRange) &&
              out.putInt16(output.useCellDefaultName);
    if (!ok) return kWriteError;
  }
  return kOk;
}

// One workbook with one sheet and one cell holding 1 input and 2 outputs goes out as 1, workbook
// name, 1, sheet name, 1, address, formula, default name, 1, 2, then the input and the two
// outputs. An empty set is just the count 0.
int16_t WriteSet(EngineInstanceState& state, int set, ByteWriter& out) {
  ItemPath path;
  int32_t workbooks = state.modelInfoSets[set].workbookCount;
  if (!out.putInt32(workbooks)) return kWriteError;
  for (path.workbook = 0; path.workbook < workbooks; ++path.workbook) {
    ContainerInfo workbook;
    // A tree that cannot be read ends the write with the status of that read; kWriteError is kept
    // for failing puts.
    if (int16_t status = GetContainer(state, set, Level::Workbook, path, workbook)) return status;
    if (!out.putText(workbook.name) || !out.putInt32(workbook.childCount)) return kWriteError;
    for (path.sheet = 0; path.sheet < workbook.childCount; ++path.sheet) {
      ContainerInfo sheet;
      if (int16_t status = GetContainer(state, set, Level::Sheet, path, sheet)) return status;
      if (!out.putText(sheet.name) || !out.putInt32(sheet.childCount)) return kWriteError;
      for (path.cell = 0; path.cell < sheet.childCount; ++path.cell) {
        CellInfo cell;
        if (int16_t status = GetCell(state, set, path, cell)) return status;
        if (!out.putText(cell.address) || !out.putText(cell.formula) || !out.putText(cell.defaultName) ||
            !out.putInt32(cell.inputCount) || !out.putInt32(cell.outputCount))
          return kWriteError;
        // Both counts are already out, so the reader can store the cell with them before its first
        // item arrives.
        if (int16_t status = WriteInputs(state, set, path, cell.inputCount, out)) return status;
        if (int16_t status = WriteOutputs(state, set, path, cell.outputCount, out)) return status;
      }
    }
  }
  return kOk;
}

// Needs the cell to be stored already, since SetInput looks up a slot below it. Failing to get a
// field gives kReadError, while a failed store passes on its own status.
int16_t ReadInputs(EngineInstanceState& state, int set, ItemPath path, int32_t count, ByteReader& in) {
  for (path.item = 0; path.item < count; ++path.item) {
    InputInfo input;
    bool ok = in.getInt32(input.orderNumber) && in.getInt32(input.formulaStart) && in.getInt32(input.formulaEnd) &&
              in.getText(input.name) && in.getInt16(input.useCellDefaultName) && in.getInt16(input.collect) &&
              in.getText(input.correlationRange) && in.getText(input.correlationInstance) &&
              in.getText(input.correlationPosition) && in.getText(input.correlationId);
    if (!ok) return kReadError;
    // Each store also drops the set's totals and ordered table, so none computed earlier outlives
    // the reading.
    if (int16_t status = SetInput(state, set, path, input)) return status;
  }
  return kOk;
}

// Nothing is rolled back here: a failure at output 3 leaves outputs 0 to 2 stored.
int16_t ReadOutputs(EngineInstanceState& state, int set, ItemPath path, int32_t count, ByteReader& in) {
  for (path.item = 0; path.item < count; ++path.item) {
    OutputInfo output;
    bool ok = in.getInt32(output.orderNumber) && in.getInt32(output.formulaStart) && in.getInt32(output.formulaEnd) &&
              in.getInt16(output.inRange) && in.getInt16(output.outputFlag2) && in.getText(output.name) &&
              in.getText(output.rangeName) && in.getInt32(output.positionInRange) &&
              in.getInt16(output.useCellDefaultName);
    if (!ok) return kReadError;
    if (int16_t status = SetOutput(state, set, path, output)) return status;
  }
  return kOk;
}

// Rebuilds the tree from the top down in one pass. The old content goes once the workbook count
// has been read, so a later failure here leaves a partly filled set and not the former one.
int16_t ReadSet(EngineInstanceState& state, int set, ByteReader& in) {
  ItemPath path;
  int32_t workbooks = 0;
  if (!in.getCount(workbooks)) return kReadError;
  if (int16_t status = SetWorkbookCount(state, set, workbooks)) return status;
  for (path.workbook = 0; path.workbook < workbooks; ++path.workbook) {
    ContainerInfo workbook;
    if (!in.getText(workbook.name) || !in.getCount(workbook.childCount)) return kReadError;
    // Stored before its sheets are read, because their slots are looked up through this workbook,
    // which has to know its child count first. Sheets and cells follow the same order.
    if (int16_t status = SetContainer(state, set, Level::Workbook, path, workbook)) return status;
    for (path.sheet = 0; path.sheet < workbook.childCount; ++path.sheet) {
      ContainerInfo sheet;
      if (!in.getText(sheet.name) || !in.getCount(sheet.childCount)) return kReadError;
      if (int16_t status = SetContainer(state, set, Level::Sheet, path, sheet)) return status;
      for (path.cell = 0; path.cell < sheet.childCount; ++path.cell) {
        CellInfo cell;
        if (!in.getText(cell.address) || !in.getText(cell.formula) || !in.getText(cell.defaultName) ||
            !in.getCount(cell.inputCount) || !in.getCount(cell.outputCount))
          return kReadError;
        if (int16_t status = SetCell(state, set, path, cell)) return status;
        if (int16_t status = ReadInputs(state, set, path, cell.inputCount, in)) return status;
        if (int16_t status = ReadOutputs(state, set, path, cell.outputCount, in)) return status;
      }
    }
  }
  return kOk;
}

}  // namespace

// A set other than 0 or 1 gives kBadSet before the instance is looked up, and without an attached
// instance the answer is kParameterError. The first argument is not used.
VXK_API int16_t VXK4_SetGetStreamOrBlobInputOutputInfo(int32_t, int16_t set, int16_t direction, int16_t isBlob,
                                                       void* target, uint32_t blobSize, int32_t* byteCount) {
  if (!ValidSet(set)) return kBadSet;
  EngineInstanceState* state = AttachedInstance();
  if (!state) return kParameterError;
  // RunTransfer gets one callback each for writing, reading and emptying the set. They capture
  // locals by reference, so they must not be kept beyond this call.
  return RunTransfer(
      direction, {isBlob != 0, target, blobSize}, byteCount,
      [&](ByteWriter& out) { return WriteSet(*state, set, out); },
      [&](ByteReader& in) { return ReadSet(*state, set, in); }, [&] { FreeSet(*state, set); });
}
