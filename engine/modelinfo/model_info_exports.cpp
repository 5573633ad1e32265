// The exports of the model information: every one works on the attached instance.
#include <string>

#include "instance_table.h"
#include "model_info_set.h"
#include "modelinfo_status.h"
#include "parser/excel_reference.h"
#include "stored_texts.h"
#include "vxk/model_info.h"

using namespace vxk;
using namespace vxk::modelinfo;

namespace {

// The attached instance when the set is valid; the status to return otherwise.
struct SetAccess {
  // Null whenever `status` is not kOk, so the status must be tested before this is dereferenced.
  EngineInstanceState* state;
  int16_t status;
};

SetAccess AccessSet(int16_t set) {
  // The set number is checked first, so a bad one gives kBadSet whether or not an instance is
  // attached. This check is also what lets later code, such as FindSlot, index modelInfoSets with
  // the number directly.
  if (!ValidSet(set)) return {nullptr, kBadSet};
  EngineInstanceState* state = AttachedInstance();
  return {state, state ? kOk : kParameterError};
}

// A std::string must not be built from a null pointer, so an omitted text is taken as empty.
std::string TextOf(const char* text) { return text ? text : ""; }

// A null `out` means that the caller does not want this value, so a read can ask for just some of
// the fields.
template <typename T>
void CopyValue(T value, T* out) {
  if (out) *out = value;
}

// A missing number becomes 0 on a set. Leaving an argument out is therefore no way to keep the
// stored value: the record passed on holds 0 in that place.
template <typename T>
T ValueOf(const T* in) {
  return in ? *in : T{};
}

// Sets or gets a workbook or sheet.
int16_t SetGetContainer(int16_t set, int16_t mode, Level level, const ItemPath& path, int32_t* childCount, char* name) {
  auto [state, status] = AccessSet(set);
  if (status != kOk) return status;
  // The same two pointers are inputs here and outputs in the read below. The braces follow the
  // field order of ContainerInfo.
  if (mode == 0) return SetContainer(*state, set, level, path, {ValueOf(childCount), TextOf(name)});
  ContainerInfo info;
  // The record is read into a local, so a failure returns before either of the caller's outputs is
  // touched.
  status = GetContainer(*state, set, level, path, info);
  if (status != kOk) return status;
  CopyValue(info.childCount, childCount);
  CopyOut(info.name, name);
  return kOk;
}

// The fields of an input handed out from formulaStart on (the ordered read's arguments).
struct InputOut {
  // Filled by position, and several neighbours share a type, so swapping formulaStart with
  // formulaEnd, or two of the correlation texts, would still compile. Keep this order in step with
  // the brace lists in VXK4_SetGetInputInfo and VXK4_GetOrderedInputInfo.
  int32_t* formulaStart;
  int32_t* formulaEnd;
  char* name;
  int16_t* useCellDefaultName;
  int16_t* collect;
  char* correlationRange;
  char* correlationInstance;
  char* correlationPosition;
  char* correlationId;

  void copy(const InputInfo& info) const {
    CopyValue(info.formulaStart, formulaStart);
    CopyValue(info.formulaEnd, formulaEnd);
    CopyOut(info.name, name);
    CopyValue(info.useCellDefaultName, useCellDefaultName);
    CopyValue(info.collect, collect);
    CopyOut(info.correlationRange, correlationRange);
    CopyOut(info.correlationInstance, correlationInstance);
    CopyOut(info.correlationPosition, correlationPosition);
    CopyOut(info.correlationId, correlationId);
  }
};

// Like InputOut, this is filled by position in two exports. Here inRange and outputFlag2 come
// before the texts, and positionInRange comes after them, as in OutputInfo.
struct OutputOut {
  int32_t* formulaStart;
  int32_t* formulaEnd;
  int16_t* inRange;
  int16_t* outputFlag2;
  char* name;
  char* rangeName;
  int32_t* positionInRange;
  int16_t* useCellDefaultName;

  void copy(const OutputInfo& info) const {
    CopyValue(info.formulaStart, formulaStart);
    CopyValue(info.formulaEnd, formulaEnd);
    CopyValue(info.inRange, inRange);
    CopyValue(info.outputFlag2, outputFlag2);
    CopyOut(info.name, name);
    CopyOut(info.rangeName, rangeName);
    CopyValue(info.positionInRange, positionInRange);
    CopyValue(info.useCellDefaultName, useCellDefaultName);
  }
};

// Tells the caller of an ordered read where the item lies, as the same four indexes that the
// exports working by path take.
void CopyPath(const ItemPath& path, int32_t* workbook, int32_t* sheet, int32_t* cell, int32_t* item) {
  CopyValue(path.workbook, workbook);
  CopyValue(path.sheet, sheet);
  CopyValue(path.cell, cell);
  CopyValue(path.item, item);
}

}  // namespace

// The first argument has no name and is ignored, here and in the exports that follow.
VXK_API int16_t VXK4_SetGetNumWorkbooksWithInputOrOutput(int32_t, int16_t set, int16_t mode, int32_t* count) {
  auto [state, status] = AccessSet(set);
  if (status != kOk) return status;
  // A set needs a value, so a null `count` is refused; on a read CopyValue lets it pass and the
  // result is still kOk.
  if (mode == 0) return count ? SetWorkbookCount(*state, set, *count) : kParameterError;
  // Workbooks are the top level, so their count stands in the set's header and no block has to be
  // opened.
  CopyValue(state->modelInfoSets[set].workbookCount, count);
  return kOk;
}

VXK_API int16_t VXK4_SetGetWorkbookWithInputOrOutput(int32_t, int16_t set, int16_t mode, int32_t workbook,
                                                     int32_t* sheetCount, char* name) {
  // The braces leave sheet, cell and item at 0; a lookup at this level does not use them.
  return SetGetContainer(set, mode, Level::Workbook, {workbook}, sheetCount, name);
}

VXK_API int16_t VXK4_SetGetSheetWithInputOrOutput(int32_t, int16_t set, int16_t mode, int32_t workbook, int32_t sheet,
                                                  int32_t* cellCount, char* name) {
  return SetGetContainer(set, mode, Level::Sheet, {workbook, sheet}, cellCount, name);
}

VXK_API int16_t VXK4_SetGetCellWithInputOrOutput(int32_t, int16_t set, int16_t mode, int32_t workbook, int32_t sheet,
                                                 int32_t cell, char* address, char* formula, char* defaultName,
                                                 int32_t* inputCount, int32_t* outputCount) {
  auto [state, status] = AccessSet(set);
  if (status != kOk) return status;
  ItemPath path{workbook, sheet, cell};
  // The values follow the field order of CellInfo, texts first and counts last. The stored block
  // has it the other way round, with the counts in its head.
  if (mode == 0)
    return SetCell(*state, set, path,
                   {TextOf(address), TextOf(formula), TextOf(defaultName), ValueOf(inputCount), ValueOf(outputCount)});
  CellInfo info;
  status = GetCell(*state, set, path, info);
  if (status != kOk) return status;
  CopyOut(info.address, address);
  CopyOut(info.formula, formula);
  CopyOut(info.defaultName, defaultName);
  CopyValue(info.inputCount, inputCount);
  CopyValue(info.outputCount, outputCount);
  return kOk;
}

VXK_API int16_t VXK4_SetGetInputInfo(int32_t, int16_t set, int16_t mode, int32_t workbook, int32_t sheet, int32_t cell,
                                     int32_t item, int32_t* orderNumber, int32_t* formulaStart, int32_t* formulaEnd,
                                     char* name, int16_t* useCellDefaultName, int16_t* collect, char* correlationRange,
                                     char* correlationInstance, char* correlationPosition, char* correlationId) {
  auto [state, status] = AccessSet(set);
  if (status != kOk) return status;
  ItemPath path{workbook, sheet, cell, item};
  if (mode == 0)
    return SetInput(*state, set, path,
                    {ValueOf(orderNumber), ValueOf(formulaStart), ValueOf(formulaEnd), TextOf(name),
                     ValueOf(useCellDefaultName), ValueOf(collect), TextOf(correlationRange),
                     TextOf(correlationInstance), TextOf(correlationPosition), TextOf(correlationId)});
  InputInfo info;
  // GetInput is told whether the caller asked for a name; ConstantCallInputs, which needs none,
  // passes false.
  status = GetInput(*state, set, path, name != nullptr, info);
  if (status != kOk) return status;
  // Copied on its own because InputOut has no place for it: the ordered read receives this number
  // instead of returning it.
  CopyValue(info.orderNumber, orderNumber);
  InputOut{formulaStart,        formulaEnd,          name,         useCellDefaultName, collect, correlationRange,
           correlationInstance, correlationPosition, correlationId}
      .copy(info);
  return kOk;
}

VXK_API int16_t VXK4_SetGetOutputInfo(int32_t, int16_t set, int16_t mode, int32_t workbook, int32_t sheet, int32_t cell,
                                      int32_t item, int32_t* orderNumber, int32_t* formulaStart, int32_t* formulaEnd,
                                      int16_t* inRange, int16_t* outputFlag2, char* name, char* rangeName,
                                      int32_t* positionInRange, int16_t* useCellDefaultName) {
  auto [state, status] = AccessSet(set);
  if (status != kOk) return status;
  ItemPath path{workbook, sheet, cell, item};
  // The nine values must stand in OutputInfo's order, with the two texts between outputFlag2 and
  // positionInRange.
  if (mode == 0)
    return SetOutput(
        *state, set, path,
        {ValueOf(orderNumber), ValueOf(formulaStart), ValueOf(formulaEnd), ValueOf(inRange), ValueOf(outputFlag2),
         TextOf(name), TextOf(rangeName), ValueOf(positionInRange), ValueOf(useCellDefaultName)});
  OutputInfo info;
  // Only `name` decides the flag: a caller that asks for the range name alone still passes false.
  status = GetOutput(*state, set, path, name != nullptr, info);
  if (status != kOk) return status;
  CopyValue(info.orderNumber, orderNumber);
  OutputOut{formulaStart, formulaEnd, inRange, outputFlag2, name, rangeName, positionInRange, useCellDefaultName}.copy(
      info);
  return kOk;
}

VXK_API int16_t VXK4_GetNumInputsAndOutputs(int32_t, int16_t set, int32_t* inputCount, int32_t* outputCount) {
  auto [state, status] = AccessSet(set);
  if (status != kOk) return status;
  // Both counts are collected in locals and handed out only after success, so a failure cannot
  // leave the caller with one new count and one old one.
  int32_t inputs = 0, outputs = 0;
  status = CountInputsAndOutputs(*state, set, inputs, outputs);
  if (status != kOk) return status;
  CopyValue(inputs, inputCount);
  CopyValue(outputs, outputCount);
  return kOk;
}

VXK_API void VXK4_GetNumInputsWithVexaCollect(int32_t, int16_t set, int32_t* count) {
  int32_t collectInputs = 0;
  // With no status to return, a failure shows as a count of 0, just like a set without such
  // inputs. The || keeps CountCollectInputs from running on a null state, and the reset drops
  // whatever a failed count may have left.
  if (auto [state, status] = AccessSet(set); status != kOk || CountCollectInputs(*state, set, collectInputs) != kOk)
    collectInputs = 0;
  CopyValue(collectInputs, count);
}

VXK_API int16_t VXK4_GetOrderedInputInfo(int32_t, int16_t set, int32_t orderNumber, int32_t* workbook, int32_t* sheet,
                                         int32_t* cell, int32_t* item, int32_t* formulaStart, int32_t* formulaEnd,
                                         char* name, int16_t* useCellDefaultName, int16_t* collect,
                                         char* correlationRange, char* correlationInstance, char* correlationPosition,
                                         char* correlationId) {
  auto [state, status] = AccessSet(set);
  if (status != kOk) return status;
  ItemPath path;
  InputInfo info;
  // Turns the order number into a path and then reads the record at that path, as
  // ConstantCallInputs does for the numbers from 0 up to one less than the input count.
  status = FindOrdered(*state, set, Level::Input, orderNumber, path);
  // The status test matters because a fresh path is all zeros, which is itself a valid place:
  // without it, a failed search could hand out the first input of the first cell.
  if (status == kOk) status = GetInput(*state, set, path, name != nullptr, info);
  if (status != kOk) return status;
  // Reached only when both steps succeeded, so the path and the fields handed out belong to the
  // same input.
  CopyPath(path, workbook, sheet, cell, item);
  InputOut{formulaStart,        formulaEnd,          name,         useCellDefaultName, collect, correlationRange,
           correlationInstance, correlationPosition, correlationId}
      .copy(info);
  return kOk;
}

VXK_API int16_t VXK4_GetOrderedOutputInfo(int32_t, int16_t set, int32_t orderNumber, int32_t* workbook, int32_t* sheet,
                                          int32_t* cell, int32_t* item, int32_t* formulaStart, int32_t* formulaEnd,
                                          int16_t* inRange, int16_t* outputFlag2, char* name, char* rangeName,
                                          int32_t* positionInRange, int16_t* useCellDefaultName) {
  auto [state, status] = AccessSet(set);
  if (status != kOk) return status;
  ItemPath path;
  OutputInfo info;
  status = FindOrdered(*state, set, Level::Output, orderNumber, path);
  if (status == kOk) status = GetOutput(*state, set, path, name != nullptr, info);
  // Covers both the search and the read. After a failure `info` may hold only its defaults, and
  // returning here keeps them from the caller.
  if (status != kOk) return status;
  CopyPath(path, workbook, sheet, cell, item);
  OutputOut{formulaStart, formulaEnd, inRange, outputFlag2, name, rangeName, positionInRange, useCellDefaultName}.copy(
      info);
  return kOk;
}

VXK_API int16_t VXK4_GetWorkbookSheetCellFullyQualifiedCellAddress(int32_t, int16_t set, int32_t workbook,
                                                                   int32_t sheet, int32_t cell, char* buffer) {
  auto [state, status] = AccessSet(set);
  if (status != kOk) return status;
  // One path serves all three reads, since each level uses only the indexes down to its own. With
  // {0, 2, 5} they fetch workbook 0, its sheet 2 and cell 5 of that sheet.
  ItemPath path{workbook, sheet, cell};
  ContainerInfo book, page;
  CellInfo place;
  // The chain stops at the first level that fails and leaves that level's status to be returned;
  // the buffer is written only when all three texts are at hand.
  if ((status = GetContainer(*state, set, Level::Workbook, path, book)) != kOk ||
      (status = GetContainer(*state, set, Level::Sheet, path, page)) != kOk ||
      (status = GetCell(*state, set, path, place)) != kOk)
    return status;
  CopyOut(parser::FullyQualifiedReference(book.name, page.name, place.address), buffer);
  return kOk;
}

VXK_API void VXK4_FreeInputAndOutputInfo(int32_t, int16_t set) {
  // The function returns nothing, so with a bad set number or no attached instance it simply frees
  // nothing.
  if (auto [state, status] = AccessSet(set); status == kOk) FreeSet(*state, set);
}
