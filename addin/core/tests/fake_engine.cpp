// The fake engine's watched entry points: they log their calls, and the formula parser is the real
// engine's, loaded from the build.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <vexa/win/library.h>
#include <vexa/xll/xloper.h>

#include "vxk/floating_point_array.h"
#include "vxk/formula_parser.h"
#include "vxk/lifecycle.h"
#include "vxk/vxklib.h"

#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {

// One log serves all entries, so its text shows the order of calls across them. Nothing here
// clears it: a test sees everything logged since the library was loaded.
std::string& Log() {
  static std::string log;
  return log;
}

// Loads the real engine at the first forwarded call and keeps it for later ones. VEXA_BIN_DIR has
// to name the build's folder by then. The real VXK4_Init runs once, straight after the load, so it
// comes before any forwarded call and leaves no entry in the log.
vexa::win::Library& RealEngine() {
  static std::optional<vexa::win::Library> engine;
  if (!engine) {
    engine.emplace(vexa::win::Library::load(std::getenv("VEXA_BIN_DIR"), "VXKLIB32.DLL"));
    engine->bind<decltype(::VXK4_Init)>("VXK4_Init")(0);
  }
  return *engine;
}

// Export gives only the function's type; the address comes from looking up the name in the real
// library. A direct call to Export would land in the fake's own function and recurse without end.
template <auto& Export>
auto* Real(const char* name) {
  return RealEngine().bind<std::remove_reference_t<decltype(Export)>>(name);
}

}  // namespace

// The pointer leads into the live log, and a later logged call may move or change the text, so a
// caller that wants to keep it has to copy it first.
FAKE_API const char* FakeEngineLog() { return Log().c_str(); }

FAKE_API int32_t VXK4_GetHandle(int32_t* handle) {
  Log() += "GetHandle;";
  *handle = 0;
  return 0;
}
// The handle has its top bit set and is negative as an int32_t, so VXK4_Free logs it as
// "Free(-2147483647);". Code that took negative handles for failures would show up here.
FAKE_API int32_t VXK4_Init(int32_t id) {
  Log() += "Init(" + std::to_string(id) + ");";
  return static_cast<int32_t>(0x80000001u);
}
FAKE_API int16_t VXK4_Free(int32_t handle) {
  Log() += "Free(" + std::to_string(handle) + ");";
  return 0;
}
FAKE_API int16_t VXK4_SetSamplingType(int32_t, uint16_t mode) {
  Log() += "SetSamplingType(" + std::to_string(mode) + ");";
  return 0;
}
FAKE_API int16_t VXK4_SetSeed(int32_t, int32_t seed, uint16_t fixed) {
  Log() += "SetSeed(" + std::to_string(seed) + "," + std::to_string(fixed) + ");";
  return 0;
}
FAKE_API int16_t VXK4_AddinLoaded(int32_t, int16_t set, int16_t value) {
  Log() += "AddinLoaded(" + std::to_string(set) + "," + std::to_string(value) + ");";
  return 0;
}
// The characters arrive as 16-bit units without a terminator, so count alone ends the loop. Each
// is narrowed to one char for the log.
FAKE_API void VXK4_SetExcelSpecialCharacters(int32_t, int16_t count, const int16_t* characters) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>(characters[i]);
  Log() += "SetExcelSpecialCharacters(" + text + ");";
}

// The parsed formula belongs to the real engine, so the calls that read and free it are forwarded
// as well; the fake could neither interpret nor release it.
FAKE_API int16_t VXK4_ParseExcelFormula(int32_t instance, int16_t useLocal, const char* formula,
                                        ParsedFormula** parsed) {
  return Real<VXK4_ParseExcelFormula>("VXK4_ParseExcelFormula")(instance, useLocal, formula, parsed);
}
FAKE_API void VXK4_FreeParsedExcelFormula(ParsedFormula* parsed) {
  Real<VXK4_FreeParsedExcelFormula>("VXK4_FreeParsedExcelFormula")(parsed);
}
FAKE_API int32_t VXK4_GetParsedExcelFormulaTokenPositions(const ParsedFormula* parsed, uint32_t mask,
                                                          TokenPosition* positions) {
  return Real<VXK4_GetParsedExcelFormulaTokenPositions>("VXK4_GetParsedExcelFormulaTokenPositions")(parsed, mask,
                                                                                                    positions);
}
FAKE_API int32_t VXK4_SplitExcelRef(const char* reference, char* workbook, char* sheet, char* cell) {
  return Real<VXK4_SplitExcelRef>("VXK4_SplitExcelRef")(reference, workbook, sheet, cell);
}

// The outputs of model-information set 1, as address texts, and the results store's writes.
namespace {
std::vector<std::string>& OutputAddresses() {
  static std::vector<std::string> addresses;
  return addresses;
}
std::vector<std::string>& InputNames() {
  static std::vector<std::string> names;
  return names;
}
}  // namespace

// Replaces the whole list and copies the texts, so the caller's array may go away afterwards. The
// position in the list becomes the output's order and its cell number.
FAKE_API void FakeEngineSetOutputs(const char* const* addresses, int32_t count) {
  OutputAddresses().assign(addresses, addresses + count);
}
// Input names of the model: the inputs' count and names in model order; outputs are named "Out<n>".
FAKE_API void FakeEngineSetInputNames(const char* const* names, int32_t count) {
  InputNames().assign(names, names + count);
}
// Either pointer may be null when the caller wants only one of the counts.
FAKE_API int16_t VXK4_GetNumInputsAndOutputs(int32_t, int16_t, int32_t* inputs, int32_t* outputs) {
  if (inputs) *inputs = static_cast<int32_t>(InputNames().size());
  if (outputs) *outputs = static_cast<int32_t>(OutputAddresses().size());
  return 0;
}
FAKE_API int16_t VXK4_GetOrderedInputInfo(int32_t, int16_t set, int32_t order, int32_t* workbook, int32_t* sheet,
                                          int32_t* cell, int32_t*, int32_t*, int32_t*, char* name, int16_t*, int16_t*,
                                          char*, char*, char*, char*) {
  // Logged before the range check, so a request past the last input shows in the log too. That
  // request returns 1 and leaves the caller's variables as they were.
  Log() += "OrderedInput(" + std::to_string(set) + "," + std::to_string(order) + ");";
  if (order < 0 || order >= static_cast<int32_t>(InputNames().size())) return 1;
  *workbook = *sheet = 0;
  *cell = order;
  if (name) std::strcpy(name, InputNames()[static_cast<std::size_t>(order)].c_str());
  return 0;
}
FAKE_API int16_t VXK4_GetOrderedOutputInfo(int32_t, int16_t, int32_t order, int32_t* workbook, int32_t* sheet,
                                           int32_t* cell, int32_t*, int32_t*, int32_t*, int16_t*, int16_t*, char* name,
                                           char*, int32_t*, int16_t*) {
  *workbook = *sheet = 0;
  *cell = order;
  // Order counts from 0 and names from 1, so order 0 is "Out1". The cell number set above is the
  // order itself, which the address call below uses as its index.
  if (name) std::strcpy(name, ("Out" + std::to_string(order + 1)).c_str());
  return 0;
}
FAKE_API int16_t VXK4_IsMultiFunc(int32_t, int16_t value) {
  Log() += "IsMultiFunc(" + std::to_string(value) + ");";
  return 0;
}
// The plain normal distribution's worksheet form: its result is the first argument plus 1000.
FAKE_API XLOPER* Normal_3(XLOPER* a0, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*) {
  Log() += "Normal_3;";
  // Static because the caller gets a pointer to it: it stays valid after the return, but the next
  // call overwrites it. The first argument is read as a number without looking at its type, so 2
  // gives 1002.
  static XLOPER result;
  result.xltype = xltypeNum;
  result.val.num = a0->val.num + 1000;
  return &result;
}
FAKE_API int16_t VXK4_GetWorkbookSheetCellFullyQualifiedCellAddress(int32_t, int16_t, int32_t, int32_t, int32_t cell,
                                                                    char* buffer) {
  // The cell number is the order handed out by VXK4_GetOrderedOutputInfo. A number outside the
  // list makes at() throw.
  std::strcpy(buffer, OutputAddresses().at(static_cast<std::size_t>(cell)).c_str());
  return 0;
}
FAKE_API int16_t VXK4_PutFloatInputOrOutputData(int32_t, int32_t kind, int32_t sim, int32_t index, int32_t from,
                                                int32_t, const float* values) {
  // A float with all bits set is a NaN, which equals nothing, itself included, so the bits are
  // compared instead. It is logged as "E" because a NaN has no int value to print.
  const bool error = std::bit_cast<uint32_t>(values[0]) == 0xFFFFFFFFu;
  // Only the first value is logged, cut to a whole number: 2.7 appears as 2.
  Log() += "Put(" + std::to_string(kind) + "," + std::to_string(sim) + "," + std::to_string(index) + "," +
           std::to_string(from) + "," + (error ? std::string("E") : std::to_string(int(values[0]))) + ");";
  return 0;
}
// One call per iteration: "PutIteration(kind,sim,index,iteration:v,v,...)". Its store ends before iteration
// 1000: a put there fails as outside the store (8).
FAKE_API int16_t VXK4_PutFloatIterationData(int32_t, int32_t kind, int32_t sim, int32_t index, int32_t count,
                                            int32_t iteration, const float* values) {
  std::string entry = "PutIteration(" + std::to_string(kind) + "," + std::to_string(sim) + "," + std::to_string(index) +
                      "," + std::to_string(iteration) + ":";
  for (int32_t k = 0; k < count; ++k) {
    const bool error = std::bit_cast<uint32_t>(values[k]) == 0xFFFFFFFFu;
    // The comma goes before every value but the first, so the values 1, error and 3 for iteration
    // 5 end the entry with "5:1,E,3);".
    entry += (k ? "," : "") + (error ? std::string("E") : std::to_string(int(values[k])));
  }
  Log() += entry + ");";
  // The entry is already in the log when the put is refused, so a test sees the attempt as well.
  // Only the starting iteration counts: 999 succeeds whatever count is.
  return iteration >= 1000 ? 8 : 0;
}
FAKE_API int16_t VXK4_StartOutput(int32_t) {
  Log() += "StartOutput;";
  return 0;
}
FAKE_API int16_t VXK4_OutputRange(int32_t, FloatingPointArray* values, int16_t) {
  // The log takes the number of columns only; the values themselves are not looked at.
  Log() += "OutputRange(" + std::to_string(values->columns) + ");";
  return 0;
}
FAKE_API int16_t VXK4_EndOutput(int32_t) {
  Log() += "EndOutput;";
  return 0;
}

// The run's course.
FAKE_API int16_t VXK4_StartRun(int32_t, int32_t simulations, int32_t iterations, int32_t strata, int32_t outputs,
                               int16_t) {
  // The run's steps go into the same log as the puts, so one comparison of the text can check that
  // values are stored between the right start and end.
  Log() += "StartRun(" + std::to_string(simulations) + "," + std::to_string(iterations) + "," + std::to_string(strata) +
           "," + std::to_string(outputs) + ");";
  return 0;
}
FAKE_API int16_t VXK4_StartSim(int32_t) {
  Log() += "StartSim;";
  return 0;
}
FAKE_API int16_t VXK4_EndSim(int32_t) {
  Log() += "EndSim;";
  return 0;
}
FAKE_API int16_t VXK4_EndRun(int32_t) {
  Log() += "EndRun;";
  return 0;
}

// The window hook leaves titles and windows in the engine's shared state, which the real engine keeps.
FAKE_API int16_t VXK4_123FileName(int16_t mode, char* buffer) {
  return Real<VXK4_123FileName>("VXK4_123FileName")(mode, buffer);
}
FAKE_API int16_t VXK4_ExcelWindowsChangedHwnd(int32_t instance, int16_t mode, int32_t* window) {
  return Real<VXK4_ExcelWindowsChangedHwnd>("VXK4_ExcelWindowsChangedHwnd")(instance, mode, window);
}
