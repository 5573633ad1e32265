// Worksheet functions of the add-in against the fake engine: the input and output lookups (bounds, case,
// duplicates, the model set they read), the Multi twins and the property functions' function-wizard probe.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include <vexa/win/window_registry.h>

#include "addin_fixture.h"
#include "call_excel.h"
#include "exports.h"
#include "run_state.h"

// A Multi twin of the add-in (its declaration is the macro that makes all 41).
extern "C" XLOPER* NormalMulti(XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*, XLOPER*,
                               XLOPER*);

namespace kestra::testing {
namespace {

// Runs the add-in's worksheet functions against a fake engine, checking both the returned cell
// values and the calls the engine logged. SetUp chooses the engine and opens the add-in, then
// setModel hands input and output names directly to the loaded engine library. Several results
// depend on Run().runInProgress, which tests switch on and TearDown clears before closing the
// add-in.
class WorksheetFunctionsTest : public AddinTest {
 protected:
  void SetUp() override {
    useEngine(FakeEngine::Complete);
    xlAutoOpen();
  }
  void TearDown() override {
    kestra::Run().runInProgress = false;
    xlAutoClose();
  }
  // The model's inputs by name, and its outputs (named "Out1" ...) by address.
  void setModel(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    // RTLD_NOLOAD gives a handle only to a library that is already loaded, so the names reach that
    // same instance and no second one is loaded.
    void* engine = dlopen((systemFolder_ / "VXKLIB32.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    for (auto [entry, texts] : {std::pair{"FakeEngineSetInputNames", &inputs}, {"FakeEngineSetOutputs", &outputs}}) {
      auto set = reinterpret_cast<void (*)(const char* const*, int32_t)>(dlsym(engine, entry));
      // The pointers borrow from the caller's strings and stay valid only while those live, which
      // covers the call below.
      std::vector<const char*> items;
      for (const std::string& t : *texts) items.push_back(t.c_str());
      set(items.data(), static_cast<int32_t>(items.size()));
    }
    // Gives back the reference taken by dlopen above.
    dlclose(engine);
  }
};

// The value as a short text: "#N/A", a number, or the text.
std::string Shown(const XLOPER* value) {
  // The mask strips the memory-management flag bits, leaving the plain type to switch on.
  switch (value->xltype & xltypeMask) {
    case xltypeErr: return value->val.err == xlerrNA ? "#N/A" : "error " + std::to_string(value->val.err);
    case xltypeNum: return std::to_string(static_cast<int>(value->val.num));
    // The length byte is read as unsigned, since a 255-character text would otherwise give a
    // negative length where char is signed.
    case xltypeStr: return std::string(value->val.str + 1, static_cast<unsigned char>(value->val.str[0]));
    default: return "type " + std::to_string(value->xltype);
  }
}

TEST_F(WorksheetFunctionsTest, LookupsCountFromOneFindTheFirstNameWithoutRegardToCaseAndCutLongNames) {
  // A counted string has one length byte, so of 300 characters 255 can be returned.
  const std::string longName(300, 'x');
  // Demand and DEMAND differ only in case, so looking up either spelling must give position 1, and
  // Price remains the third.
  setModel({"Demand", "DEMAND", "Price", longName}, {"'[B]S'!$A$1"});
  struct Case {
    const char* what;
    XLOPER* (*lookup)();
    std::string expected;
  };
  const Case cases[] = {
      {"position 0", [] { return VexaInputName(0); }, "#N/A"},
      {"a negative position", [] { return VexaInputName(-1); }, "#N/A"},
      {"one past the last", [] { return VexaInputName(5); }, "#N/A"},
      {"the first", [] { return VexaInputName(1); }, "Demand"},
      {"the third", [] { return VexaInputName(3); }, "Price"},
      {"a long name", [] { return VexaInputName(4); }, std::string(255, 'x')},
      {"two of one name", [] { return VexaInputIndex("demand"); }, "1"},
      {"another case", [] { return VexaInputIndex("pRICE"); }, "3"},
      {"no such name", [] { return VexaInputIndex("Cost"); }, "#N/A"},
      {"the output", [] { return VexaOutputName(1); }, "Out1"},
      {"past the output", [] { return VexaOutputName(2); }, "#N/A"},
      {"the output by name", [] { return VexaOutputIndex("OUT1"); }, "1"},
  };
  // Each result is turned into text before the next lookup runs.
  for (const Case& c : cases) EXPECT_EQ(Shown(c.lookup()), c.expected) << c.what;
}

TEST_F(WorksheetFunctionsTest, LookupsReadTheRunningSimulationsModelAndElseTheScannedOne) {
  setModel({"Demand"}, {});
  // The log already holds the calls made while opening, so only the part after this mark is
  // compared.
  const std::size_t mark = engineLog().size();
  VexaInputName(1);
  kestra::Run().runInProgress = true;
  VexaInputName(1);
  // The first argument follows runInProgress, 0 before and 1 during a run; the second is the
  // zero-based index, so position 1 becomes 0.
  EXPECT_EQ(engineLog().substr(mark), "OrderedInput(0,0);OrderedInput(1,0);");
}

TEST_F(WorksheetFunctionsTest, AMultiTwinSetsTheMultiFlagThenGivesThePlainFormsResult) {
  XLOPER mean{};
  mean.xltype = xltypeNum;
  mean.val.num = 10;
  // One missing value serves all nine remaining parameters, leaving the mean as the only one
  // given.
  XLOPER missing{};
  missing.xltype = xltypeMissing;
  const std::size_t mark = engineLog().size();
  const XLOPER* result =
      NormalMulti(&mean, &missing, &missing, &missing, &missing, &missing, &missing, &missing, &missing, &missing);
  // The order matters: the flag must reach the engine before the distribution call.
  EXPECT_EQ(engineLog().substr(mark), "IsMultiFunc(1);Normal_3;");
  ASSERT_EQ(result->xltype & xltypeMask, xltypeNum);
  EXPECT_EQ(result->val.num, 1010);
}

TEST_F(WorksheetFunctionsTest, WithTheFunctionWizardOpenPropertyFunctionsShowZeroOutsideASimulation) {
  // With no wizard window registered, a property function returns its array even outside a
  // simulation.
  EXPECT_EQ(VexaLock()->xltype & xltypeMask, xltypeMulti);
  // Registering a window of this class is enough to make the add-in see an open wizard.
  const vexa::win::WindowHandle wizard = vexa::win::registerWindow("BOSA_SDM_XL9", "Function Arguments");
  const XLOPER* shown = VexaTruncate(const_cast<XLOPER*>(&Constants().missing), const_cast<XLOPER*>(&Constants().one));
  ASSERT_EQ(shown->xltype & xltypeMask, xltypeNum);
  EXPECT_EQ(shown->val.num, 0);
  // The wizard window is still registered, so the array returned next shows that a running
  // simulation takes precedence over the zero.
  kestra::Run().runInProgress = true;
  const XLOPER* during = VexaTruncate(const_cast<XLOPER*>(&Constants().missing), const_cast<XLOPER*>(&Constants().one));
  ASSERT_EQ(during->xltype & xltypeMask, xltypeMulti);
  EXPECT_EQ(during->val.array.lparray[3].val.num, 1);
  vexa::win::unregisterWindow(wizard);
}

}  // namespace
}  // namespace kestra::testing
