// Every row of the registration tables reaches the host as REGISTER with its 30 arguments, and the close
// takes every registration back.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <vexa/win/ini.h>

#include "addin_fixture.h"
#include "exports.h"
#include "registration_tables.h"

namespace kestra::testing {
namespace {

// Opens the add-in against a complete fake engine before each test and keeps the host's REGISTER
// calls in the order they came, so the tests can match call number i to table row i.
class RegistrationTest : public AddinTest {
 protected:
  void SetUp() override {
    useEngine(FakeEngine::Complete);
    xlAutoOpen();
    registered_ = host_.calls(xlfRegister);
  }
  // The expected text of a logged string argument; the log puts the kind before the value, as in
  // "int:", "num:" or the bare "missing".
  static std::string Str(const char* text) { return std::string("str:") + text; }
  std::vector<HostCall> registered_;
};

TEST_F(RegistrationTest, EveryRowReachesTheHostWithItsModuleTypeTextAndCategory) {
  const auto addin = AddinRegistrationTable();
  const auto engine = EngineRegistrationTable();
  // Stops the test here on a mismatch, because the loops below index the calls and their arguments
  // without a bounds check.
  ASSERT_EQ(registered_.size(), addin.size() + engine.size() + 41);
  for (const HostCall& call : registered_) ASSERT_EQ(call.arguments.size(), 30u);

  // Runs on through all three loops: the add-in's rows come first, then the engine's, then the
  // twins.
  std::size_t i = 0;
  for (const RegistrationRecord& row : addin) {
    SCOPED_TRACE(row.functionText);
    const auto& a = registered_[i++].arguments;
    EXPECT_EQ(a[0], Str("KESTRA32.XLL"));
    EXPECT_EQ(a[1], Str(row.procedure));
    EXPECT_EQ(a[2], Str(row.typeText));
    EXPECT_EQ(a[3], Str(row.functionText));
    EXPECT_EQ(a[5], "int:" + std::to_string(static_cast<int>(row.macroType)));
    EXPECT_EQ(a[6], Str(CategoryName(row.category)));
    EXPECT_EQ(a[7], Str(""));
    EXPECT_EQ(a[8], "missing");
  }
  for (const RegistrationRecord& row : engine) {
    SCOPED_TRACE(row.functionText);
    const auto& a = registered_[i++].arguments;
    EXPECT_EQ(a[0], Str("VXKLIB32.DLL"));
    EXPECT_EQ(a[1], Str(row.procedure));
    EXPECT_EQ(a[2], Str(row.typeText));
    EXPECT_EQ(a[3], Str(row.functionText));
  }
  // The twins: the distribution rows up to Depc_3, without the correlation pair and the simulation table.
  std::set<std::string> twins;
  for (; i < registered_.size(); ++i) {
    const auto& a = registered_[i].arguments;
    EXPECT_EQ(a[0], Str("KESTRA32.XLL"));
    EXPECT_EQ(a[6], Str("Quillon"));
    // Drops the four characters of "str:". The set merges duplicates, so a size of 41 also proves
    // that no twin is registered twice.
    twins.insert(a[3].substr(4));
  }
  EXPECT_EQ(twins.size(), 41u);
  EXPECT_TRUE(twins.count("VexaNormalMulti"));
  EXPECT_TRUE(twins.count("VexaWeibullMulti"));
  for (const char* none :
       {"VexaDepMulti", "VexaIndepMulti", "VexaSimtableMulti", "VexaDepCMulti", "VexaCorrmatMulti", "VexaSDS2Multi"})
    EXPECT_FALSE(twins.count(none)) << none;
}

TEST_F(RegistrationTest, TextsAndHelpsAsStored) {
  auto find = [&](const std::string& function) {
    for (const HostCall& call : registered_)
      if (call.arguments[3] == Str(function.c_str())) return call.arguments;
    // An unknown function gives an empty vector, so callers check for that before they index it.
    return std::vector<std::string>{};
  };
  const auto normal = find("VexaNormal");
  ASSERT_FALSE(normal.empty());
  EXPECT_EQ(normal[4], Str("mean, std. dev."));
  // Argument helps start at index 10, so 11 belongs to the second argument, the standard
  // deviation; the place after the last help holds an empty text.
  EXPECT_EQ(normal[11], Str("is the entered standard deviation of the distribution and must be greater than zero."));
  EXPECT_EQ(normal[12], Str(""));
  const auto twin = find("VexaNormalMulti");
  ASSERT_FALSE(twin.empty());
  EXPECT_EQ(twin[1], Str("NormalMulti"));
  EXPECT_EQ(twin[2], Str("PPPPPPPPPPP!"));
  EXPECT_EQ(twin[9], normal[9]);
  const auto simulate = find("Vexa.Simulate");
  ASSERT_FALSE(simulate.empty());
  EXPECT_EQ(simulate[9], Str("Starts a simulation in Excel using the specified simulation parameters."));
  // rfind from position 0 matches only at the start, so this tests a prefix.
  EXPECT_EQ(simulate[22].rfind(Str("specifies whether to pause on error"), 0), 0u);
  EXPECT_EQ(simulate[23], Str(""));
  EXPECT_EQ(find("VexaVary")[4], Str("Expected value, Low range, High range, Range type, # steps, Distribution"));
  // 20 characters are the 4 of "str:" plus the 16 of "file_text,update".
  EXPECT_EQ(find("Vexa.Excel.Open")[4].substr(0, 20), Str("file_text,update"));
}

TEST_F(RegistrationTest, CloseUnregistersEveryIdentifierAndDeletesTheTablesNames) {
  xlAutoClose();
  const auto unregistered = host_.calls(xlfUnregister);
  ASSERT_EQ(unregistered.size(), registered_.size());
  // Identifiers count up from 1 in order of registration, and to_string gives six decimals: the
  // first is "num:1.000000".
  for (std::size_t i = 0; i < unregistered.size(); ++i)
    EXPECT_EQ(unregistered[i].arguments[0], "num:" + std::to_string(static_cast<double>(i + 1)));
  // One name per table row; the 41 twins add none.
  const auto names = host_.calls(xlfSetName);
  EXPECT_EQ(names.size(), AddinRegistrationTable().size() + EngineRegistrationTable().size());
  // Both names of the engine's simulation counter go.
  int currentSim = 0;
  for (const HostCall& call : names)
    if (call.arguments[0] == Str("CurrentSim") || call.arguments[0] == Str("VexaCurrentSim")) ++currentSim;
  EXPECT_EQ(currentSim, 2);
}

}  // namespace
}  // namespace kestra::testing
