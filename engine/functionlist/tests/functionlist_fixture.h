// The function-list and substitution exports of a loaded engine, on an instance of the test's own.
#pragma once

#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "functionlist/correlation_registration.h"
#include "vxk/function_list.h"

namespace vxk::testing {

// Gives function-list tests an engine instance of their own and typed pointers to the exports they
// call. FunctionListTest::SetUp attaches kHandle, then binds the exports into api_ and takes the
// instance's record as state_, so a test body can both call the engine and read or preset its
// fields. scan() and entries() go through the exports, while the correlation readers follow memory
// handles held in that record into the allocator. api() and state_ may be used only once SetUp has
// succeeded.
struct FunctionListApi {
  explicit FunctionListApi(EngineApi& engine)
      : funcList(engine.bind<::VXK4_FuncList>("VXK4_FuncList")),
        getFuncStr(engine.bind<::VXK4_GetFuncStr>("VXK4_GetFuncStr")),
        getNumVexaCollect(engine.bind<::VXK4_GetNumVexaCollect>("VXK4_GetNumVexaCollect")),
        initChangeString(engine.bind<::VXK4_InitChangeString>("VXK4_InitChangeString")),
        changeString(engine.bind<::VXK4_ChangeString>("VXK4_ChangeString")),
        changeStringVB(engine.bind<::VXK4_ChangeStringVB>("VXK4_ChangeStringVB")),
        getStringError(engine.bind<::VXK4_GetStringError>("VXK4_GetStringError")),
        endChangeString(engine.bind<::VXK4_EndChangeString>("VXK4_EndChangeString")),
        getNumSubstitutedFunctions(engine.bind<::VXK4_GetNumSubstitutedFunctions>("VXK4_GetNumSubstitutedFunctions")),
        oldGetNumSubstitutedFunctions(engine.bind<::VXK_GetNumSubstitutedFunctions>("VXK_GetNumSubstitutedFunctions")),
        haveCorrelationFunctions(engine.bind<::VXK4_HaveCorrelationFunctions>("VXK4_HaveCorrelationFunctions")),
        registerCorrmat(engine.bind<::VXK4_RegisterCorrmat>("VXK4_RegisterCorrmat")),
        saveStringsForClipboard(engine.bind<::VXK4_SaveStringsForClipboard>("VXK4_SaveStringsForClipboard")) {}

  decltype(&::VXK4_FuncList) funcList;
  decltype(&::VXK4_GetFuncStr) getFuncStr;
  decltype(&::VXK4_GetNumVexaCollect) getNumVexaCollect;
  decltype(&::VXK4_InitChangeString) initChangeString;
  decltype(&::VXK4_ChangeString) changeString;
  decltype(&::VXK4_ChangeStringVB) changeStringVB;
  decltype(&::VXK4_GetStringError) getStringError;
  decltype(&::VXK4_EndChangeString) endChangeString;
  decltype(&::VXK4_GetNumSubstitutedFunctions) getNumSubstitutedFunctions;
  decltype(&::VXK_GetNumSubstitutedFunctions) oldGetNumSubstitutedFunctions;
  decltype(&::VXK4_HaveCorrelationFunctions) haveCorrelationFunctions;
  decltype(&::VXK4_RegisterCorrmat) registerCorrmat;
  decltype(&::VXK4_SaveStringsForClipboard) saveStringsForClipboard;
};

class FunctionListTest : public EngineTest {
 protected:
  static constexpr int kSlot = 3;
  // The low bits repeat kSlot, so init(kHandle) and record(kSlot) address the same instance;
  // change the two together. As int32_t the value is -2147483645.
  static constexpr int32_t kHandle = static_cast<int32_t>(0x80000003u);

  void SetUp() override {
    ASSERT_EQ(engine().init(kHandle), kHandle);
    api_.emplace(engine());
    state_ = record(kSlot);
    ASSERT_NE(state_, nullptr);
  }
  void TearDown() override {
    // state_ stays null when init fails, and then there is no instance to free.
    if (state_) engine().free(kHandle);
  }

  FunctionListApi& api() { return *api_; }

  // A whole scan as the add-in makes it: start, one formula per row {formula, cell, label}, complete.
  void scan(std::initializer_list<std::array<const char*, 3>> formulas) {
    ASSERT_EQ(api().funcList(kHandle, FuncListStart, "", "", "", ""), 0);
    for (const auto& [formula, cell, label] : formulas)
      ASSERT_EQ(api().funcList(kHandle, FuncListAdd, "Vexa", formula, cell, label), 0) << formula;
    ASSERT_EQ(api().funcList(kHandle, FuncListComplete, "", "", "", ""), 0);
  }

  // Every entry of the list, in index order.
  std::vector<std::string> entries() {
    std::vector<std::string> all;
    std::string buffer(FunctionStringSize, '\0');
    // The count gathered so far is the next index, from 0, and the first nonzero status ends the
    // list. The buffer is reused, so c_str() cuts each copy at its NUL and drops the tail of a
    // longer earlier entry.
    while (api().getFuncStr(kHandle, static_cast<int32_t>(all.size()), buffer.data()) == 0)
      all.emplace_back(buffer.c_str());
    return all;
  }

  // The records of the instance's correlation tables, read through the allocator as any process would.
  template <typename Record>
  std::vector<Record> correlationRecords(CorvMemHandle table, int32_t count) {
    auto* records = static_cast<const Record*>(lockBlock(table));
    // The records are copied, so a vector does not follow later registrations: read the table
    // again to see them. A handle that does not lock gives an empty vector.
    return records ? std::vector<Record>(records, records + count) : std::vector<Record>();
  }
  std::vector<int32_t> groupMembers(const functionlist::CorrelationGroup& group) {
    auto* ids = static_cast<const uint32_t*>(lockBlock(group.memberIds));
    std::vector<int32_t> members;
    // An id can carry the kRegenerateMember flag beside the input number; masking it off lets
    // tests compare plain numbers such as 9.
    for (int32_t i = 0; ids && i < group.memberCount; ++i)
      members.push_back(static_cast<int32_t>(ids[i] & ~functionlist::kRegenerateMember));
    return members;
  }

  EngineInstanceState* state_ = nullptr;

 private:
  void* lockBlock(CorvMemHandle handle) {
    // Loaded at first use and kept in corvMem_, so the library is loaded once per test.
    if (!corvMem_) corvMem_ = vexa::win::Library::load(systemFolder_, "CorvMem.DLL");
    return corvMem_->bind<decltype(::CorvMemLock)>("CorvMemLock")(handle);
  }
  std::optional<FunctionListApi> api_;
  std::optional<vexa::win::Library> corvMem_;
};

}  // namespace vxk::testing
