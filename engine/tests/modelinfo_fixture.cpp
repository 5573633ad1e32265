/*
 * Binds the model-information exports of a loaded engine and uses them to fill, dump and serialise
 * a set, so that tests can compare two sets. ModelInfoApi carries the function pointers that the
 * helpers call: WriteSampleModel sends the constant tables through them, DumpSet walks a set back
 * into text and SerialiseSet turns it into bytes. The same exports store and read, told apart by a
 * direction argument: 0 stores into the set, 1 reads from it. The helpers pass handle 0 and rely
 * on the process being attached, which ModelInfoTest::attach does.
 */
#include "modelinfo_fixture.h"

#include <sstream>

namespace vxk::testing {

// Takes the function type from the field and the export's name from the second argument. The name
// is looked up as a string at run time, so the compiler does not check that it belongs to the
// declaration the field was typed from; keep each pair in step with the header.
#define BIND(field, name) field(library.bind<std::remove_pointer_t<decltype(field)>>(#name))

// Only the pointers are kept, not the library, so the library must stay loaded for as long as this
// object is used.
ModelInfoApi::ModelInfoApi(const vexa::win::Library& library)
    : BIND(setGetNumWorkbooks, VXK4_SetGetNumWorkbooksWithInputOrOutput),
      BIND(setGetWorkbook, VXK4_SetGetWorkbookWithInputOrOutput),
      BIND(setGetSheet, VXK4_SetGetSheetWithInputOrOutput),
      BIND(setGetCell, VXK4_SetGetCellWithInputOrOutput),
      BIND(setGetInput, VXK4_SetGetInputInfo),
      BIND(setGetOutput, VXK4_SetGetOutputInfo),
      BIND(getNumInputsAndOutputs, VXK4_GetNumInputsAndOutputs),
      BIND(getNumCollect, VXK4_GetNumInputsWithVexaCollect),
      BIND(getOrderedInput, VXK4_GetOrderedInputInfo),
      BIND(getOrderedOutput, VXK4_GetOrderedOutputInfo),
      BIND(fullyQualifiedAddress, VXK4_GetWorkbookSheetCellFullyQualifiedCellAddress),
      BIND(freeSet, VXK4_FreeInputAndOutputInfo),
      BIND(streamSet, VXK4_SetGetStreamOrBlobInputOutputInfo),
      BIND(setGetNumGraphFunctions, VXK4_SetGetNumVexaResultsGraphFunctions),
      BIND(setGetGraphFunction, VXK4_SetGetVexaResultsGraphFunction),
      BIND(freeGraphFunctions, VXK4_FreeVexaResultsGraphFunctionsInfo),
      BIND(setGetNumTargets, VXK4_SetGetNumCellRefFunctionTargets),
      BIND(setGetTarget, VXK4_SetGetCellRefFunctionTarget),
      BIND(freeTargets, VXK4_FreeCellRefFunctionTargetsInfo),
      BIND(streamTargets, VXK4_SetGetStreamOrBlobCellRefFunctionTargetsInfo),
      BIND(setCurrentSimName, VXK4_SetCurrentSimName),
      BIND(getSimName, VXK4_GetSimName) {}

#undef BIND

namespace {

// The first four numbers say where the input is stored, item being its index within the cell.
// orderNumber is its place in the set's own order, which need not follow the storage order.
struct SampleInput {
  int32_t workbook, sheet, cell, item, orderNumber, formulaStart, formulaEnd;
  const char* name;
  int16_t useCellDefaultName, collect;
  // Passed on in this order as range, instance, position and id, the names DumpSet gives them.
  const char* correlation[4];
};

struct SampleOutput {
  int32_t workbook, sheet, cell, item, orderNumber, formulaStart, formulaEnd;
  int16_t inRange, outputFlag2;
  const char* name;
  const char* rangeName;
  int32_t positionInRange;
  int16_t useCellDefaultName;
};

// inputs and outputs announce how many rows of kInputs and kOutputs carry the same workbook, sheet
// and cell indices. DumpSet reads exactly that many items.
struct SampleCell {
  int32_t workbook, sheet, cell;
  const char* address;
  const char* formula;
  const char* defaultName;
  int32_t inputs, outputs;
};

// The counts must agree with the tables below: cell 0/0/1 announces 2 inputs and 1 output, so
// kInputs has two rows for it and kOutputs one. Over all cells this makes 3 inputs and 2 outputs,
// totals that the stream test checks.
constexpr SampleCell kCells[] = {
    {0, 0, 0, "$B$2", "=VexaNormal(10,1,VexaName(\"Revenue\"),VexaCollect())+VexaCorrmat(M1,2)", "Revenue / 1999", 1,
     0},
    {0, 0, 1, "$B$3", "=VexaTriang(1,2,3)+VexaUniform(0,1)+VexaOutput()", "Cost", 2, 1},
    {0, 1, 0, "$C$7", "=VexaOutput(\"Größe\",\"Range1\",2)+A1", "Größe €", 0, 1},
};

// The order numbers run 1, 0, 2 in storage order, so a lookup by order number gives another
// sequence than a walk through the cells. The second row sets useCellDefaultName, so its
// serialised name is the cell's default "Cost" and not the stored text.
constexpr SampleInput kInputs[] = {
    {0, 0, 0, 0, 1, 1, 72, "Revenue", 0, 1, {"M1", "", "2", ""}},
    {0, 0, 1, 0, 0, 1, 18, "stored but unused", 1, 0, {"", "", "", "A"}},
    {0, 0, 1, 1, 2, 19, 34, "", 0, 0, {"", "", "", ""}},
};

// The order numbers are reversed here as well: the output stored first has number 1.
constexpr SampleOutput kOutputs[] = {
    {0, 0, 1, 0, 1, 35, 47, 0, 0, "Cost out", "", 0, 0},
    {0, 1, 0, 0, 0, 1, 34, 1, 1, "Größe", "Range1", 2, 0},
};

}  // namespace

// Works from the outside in: each level's count is stored before the items it announces. The first
// non-zero status ends the work and leaves what was already stored in the set.
int16_t WriteSampleModel(const ModelInfoApi& api, int16_t set) {
  const int32_t handle = 0;
  int32_t count = 2;
  if (int16_t status = api.setGetNumWorkbooks(handle, set, 0, &count)) return status;
  struct Container {
    int32_t workbook, sheet, count;
    const char* name;
  };
  const Container workbooks[] = {{0, 0, 2, "Plan.xlsx"}, {1, 0, 1, "Other.xlsx"}};
  // The loops copy each row because the exports take pointers to non-const counts. The text
  // pointers need const_cast for the same reason: one signature serves storing and reading.
  for (auto book : workbooks)
    if (int16_t status = api.setGetWorkbook(handle, set, 0, book.workbook, &book.count, const_cast<char*>(book.name)))
      return status;
  // The first workbook announces two sheets and the second one, which gives these three rows.
  // "Empty" announces no cells, so a sheet without contents is covered too.
  const Container sheets[] = {{0, 0, 2, "Model"}, {0, 1, 1, "Größe €"}, {1, 0, 0, "Empty"}};
  for (auto sheet : sheets)
    if (int16_t status =
            api.setGetSheet(handle, set, 0, sheet.workbook, sheet.sheet, &sheet.count, const_cast<char*>(sheet.name)))
      return status;
  for (auto cell : kCells)
    if (int16_t status = api.setGetCell(handle, set, 0, cell.workbook, cell.sheet, cell.cell,
                                        const_cast<char*>(cell.address), const_cast<char*>(cell.formula),
                                        const_cast<char*>(cell.defaultName), &cell.inputs, &cell.outputs))
      return status;
  for (auto in : kInputs)
    if (int16_t status =
            api.setGetInput(handle, set, 0, in.workbook, in.sheet, in.cell, in.item, &in.orderNumber, &in.formulaStart,
                            &in.formulaEnd, const_cast<char*>(in.name), &in.useCellDefaultName, &in.collect,
                            const_cast<char*>(in.correlation[0]), const_cast<char*>(in.correlation[1]),
                            const_cast<char*>(in.correlation[2]), const_cast<char*>(in.correlation[3])))
      return status;
  for (auto out : kOutputs)
    if (int16_t status = api.setGetOutput(handle, set, 0, out.workbook, out.sheet, out.cell, out.item, &out.orderNumber,
                                          &out.formulaStart, &out.formulaEnd, &out.inRange, &out.outputFlag2,
                                          const_cast<char*>(out.name), const_cast<char*>(out.rangeName),
                                          &out.positionInRange, &out.useCellDefaultName))
      return status;
  return 0;
}

// Counts and numbers start at -1, so a value that an export leaves unwritten shows in the dump,
// and a count left at -1 makes its loop run zero times. A failed read returns the lines so far
// followed by the status. An empty set gives just "workbooks 0".
std::string DumpSet(const ModelInfoApi& api, int16_t set) {
  std::ostringstream dump;
  int32_t workbooks = -1;
  if (int16_t status = api.setGetNumWorkbooks(0, set, 1, &workbooks)) return "status " + std::to_string(status);
  dump << "workbooks " << workbooks << "\n";
  for (int32_t w = 0; w < workbooks; ++w) {
    int32_t sheets = -1;
    // This one buffer serves the workbook, its sheets, inputs and outputs in turn. Each name must
    // go into the dump before the next read overwrites it.
    TextBuffer name;
    if (int16_t status = api.setGetWorkbook(0, set, 1, w, &sheets, name))
      return dump.str() + "status " + std::to_string(status);
    dump << " workbook " << name.str() << " sheets " << sheets << "\n";
    for (int32_t s = 0; s < sheets; ++s) {
      int32_t cells = -1;
      if (int16_t status = api.setGetSheet(0, set, 1, w, s, &cells, name))
        return dump.str() + "status " + std::to_string(status);
      dump << "  sheet " << name.str() << " cells " << cells << "\n";
      for (int32_t c = 0; c < cells; ++c) {
        TextBuffer address, formula, defaultName;
        int32_t inputs = -1, outputs = -1;
        if (int16_t status = api.setGetCell(0, set, 1, w, s, c, address, formula, defaultName, &inputs, &outputs))
          return dump.str() + "status " + std::to_string(status);
        dump << "   cell " << address.str() << " | " << formula.str() << " | " << defaultName.str() << " | " << inputs
             << " " << outputs << "\n";
        for (int32_t i = 0; i < inputs; ++i) {
          int32_t order = -1, start = -1, end = -1;
          int16_t useDefault = -1, collect = -1;
          TextBuffer range, instance, position, id;
          if (int16_t status = api.setGetInput(0, set, 1, w, s, c, i, &order, &start, &end, name, &useDefault, &collect,
                                               range, instance, position, id))
            return dump.str() + "status " + std::to_string(status);
          dump << "    input " << order << " " << start << "-" << end << " " << name.str() << " " << useDefault << " "
               << collect << " [" << range.str() << "|" << instance.str() << "|" << position.str() << "|" << id.str()
               << "]\n";
        }
        for (int32_t o = 0; o < outputs; ++o) {
          int32_t order = -1, start = -1, end = -1, position = -1;
          int16_t inRange = -1, flag2 = -1, useDefault = -1;
          TextBuffer rangeName;
          if (int16_t status = api.setGetOutput(0, set, 1, w, s, c, o, &order, &start, &end, &inRange, &flag2, name,
                                                rangeName, &position, &useDefault))
            return dump.str() + "status " + std::to_string(status);
          dump << "    output " << order << " " << start << "-" << end << " " << inRange << " " << flag2 << " "
               << name.str() << " " << rangeName.str() << " " << position << " " << useDefault << "\n";
        }
      }
    }
  }
  return dump.str();
}

std::vector<char> SerialiseSet(const ModelInfoApi& api, int16_t set) {
  // The null target makes the first call only count the bytes. The second call then has to write
  // exactly that many, so the set must not change between the two.
  int32_t size = -1;
  EXPECT_EQ(api.streamSet(0, set, 1, 1, nullptr, 0, &size), 0);
  // A failed EXPECT does not stop the function. Without the max, a size still at -1 would convert
  // to an enormous vector length.
  std::vector<char> blob(static_cast<std::size_t>(std::max(size, 0)));
  int32_t written = -1;
  EXPECT_EQ(api.streamSet(0, set, 1, 1, blob.data(), static_cast<uint32_t>(blob.size()), &written), 0);
  EXPECT_EQ(written, size);
  return blob;
}

ModelInfoApi& ModelInfoTest::api() {
  // Binds on the first call and hands out the same object afterwards.
  if (!api_) api_.emplace(engine().library);
  return *api_;
}

int32_t ModelInfoTest::attach() {
  // The tests that attach with -1 find their state in record(1), while those that call init(0)
  // look at record(0).
  int32_t handle = engine().init(-1);
  EXPECT_NE(handle, 0);
  return handle;
}

}  // namespace vxk::testing
