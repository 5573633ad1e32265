// Outputs and labelled functions: their numbering, ids and definitions, and the name tables behind them.
#include <string>

#include "kit_fixture.h"
#include "vxk/value_markers.h"

namespace vxk::testing {
namespace {

class KitDefinitionsTest : public KitTest {
 protected:
  // Lays out five cells for the id tests: "A" is cell 0, "B" cells 1 to 3 and "C" cell 4. "C" has
  // neither a range nor values.
  void defineOutputs() {
    ASSERT_EQ(KIT(VDK_DefineOutput)("A", nullptr, a_, 1), 0);
    ASSERT_EQ(KIT(VDK_DefineOutput)("B", "Sheet1!B1:B3", b_, 3), 0);
    ASSERT_EQ(KIT(VDK_DefineOutput)("C", nullptr, nullptr, 1), 0);
  }
  int16_t idOf(int16_t kind, const char* name, int16_t position, int16_t* id) {
    return KIT(VDK_GetOutputOrSampleId)(kind, name, position, id);
  }
  // Asks for the length alone first, then reads the text into a buffer of exactly that length plus
  // the NUL. The '#' filling makes the check of the last character prove that the NUL was really
  // written.
  std::string functionText(int16_t number) {
    int16_t length = -1;
    EXPECT_EQ(KIT(VDK_GetFunctionDef)(number, nullptr, nullptr, &length, nullptr), 0);
    std::string text(static_cast<std::size_t>(length) + 1, '#');
    EXPECT_EQ(KIT(VDK_GetFunctionDef)(number, nullptr, nullptr, nullptr, text.data()), 0);
    EXPECT_EQ(text.back(), '\0');
    text.pop_back();
    return text;
  }
  // The limit must be set before the run starts, since VDK_StartRun sizes the name tables by it.
  void startRun(int16_t maxFunctions) {
    KIT(VDK_MaxLabelledFunctions)(maxFunctions);
    settings(2, 7, 1, 10);
    ASSERT_EQ(KIT(VDK_StartRun)(0), 0);
  }

  // The values are passed to VDK_DefineOutput by address; as members they stay valid for the whole
  // test.
  double a_[1] = {1};
  double b_[3] = {2, 3, 4};
};

struct IdCase {
  const char* name;
  int16_t position;
  int16_t code;
  int16_t id;
};

TEST_F(KitDefinitionsTest, OutputCellsAreNumberedOverAllOutputs) {
  defineOutputs();
  // An id is the number of cells before the output plus the position less the base index: "B" at 2
  // is 1 + 2 - 1 = 2. Position 9 of "C" still gives 4, so the position is not checked for a single
  // cell. A failed lookup must leave the -7 alone.
  const IdCase cases[] = {
      {"B", 2, 0, 2},   {"b", 1, 0, 1}, {"B", 3, 0, 3}, {"B", 4, 46, -7},
      {"B", 0, 46, -7}, {"C", 9, 0, 4}, {"a", 1, 0, 0}, {"D", 1, 46, -7},
  };
  for (const IdCase& c : cases) {
    int16_t id = -7;
    EXPECT_EQ(idOf(1, c.name, c.position, &id), c.code) << c.name << c.position;
    EXPECT_EQ(id, c.id) << c.name << c.position;
  }
  // From base index 0 the positions count from 0.
  KIT(VDK_BaseIndex)(0);
  int16_t id = -7;
  EXPECT_EQ(idOf(1, "B", 2, &id), 0);
  // Position 2 now means the third cell of "B", 1 + 2 = 3, where it meant the second cell before.
  EXPECT_EQ(id, 3);
}

TEST_F(KitDefinitionsTest, OutputDefinitionsReadBackAndRefuseDuplicates) {
  defineOutputs();
  double other[1] = {9};
  // "a" collides with "A" because case is ignored, and the new cell count of 5 must not reach the
  // existing definition.
  EXPECT_EQ(KIT(VDK_DefineOutput)("a", nullptr, other, 5), 43);
  EXPECT_EQ(KIT(VDK_DefineOutput)("C", nullptr, nullptr, 1), 0);  // the one defined last: documented as 0
  EXPECT_EQ(KIT(VDK_GetNumOutputs)(), 3);
  // Definitions are numbered from 1, so with three outputs both 0 and 4 are out of range.
  EXPECT_EQ(KIT(VDK_GetOutputDef)(0, nullptr, nullptr, nullptr, nullptr, nullptr), 42);
  EXPECT_EQ(KIT(VDK_GetOutputDef)(4, nullptr, nullptr, nullptr, nullptr, nullptr), 42);
  int16_t cells = 0, nameLength = 0, rangeLength = 0;
  char name[8], range[16];
  ASSERT_EQ(KIT(VDK_GetOutputDef)(1, &cells, &nameLength, name, &rangeLength, range), 0);
  EXPECT_EQ(cells, 1);  // "A" unchanged by the refused second definition
  EXPECT_EQ(std::string(name), "A");
  EXPECT_EQ(rangeLength, 0);
  EXPECT_EQ(std::string(range), "");
  ASSERT_EQ(KIT(VDK_GetOutputDef)(2, &cells, &nameLength, name, &rangeLength, range), 0);
  EXPECT_EQ(cells, 3);
  EXPECT_EQ(rangeLength, 12);
  EXPECT_EQ(std::string(range), "Sheet1!B1:B3");
  KIT(VDK_ClearOutputs)();
  EXPECT_EQ(KIT(VDK_GetNumOutputs)(), 0);
}

TEST_F(KitDefinitionsTest, NamesLongerThanTheKitKeepsAreRefused) {
  const std::string longest(1023, 'k');
  const std::string tooLong(1024, 'k');
  EXPECT_EQ(KIT(VDK_DefineOutput)(longest.c_str(), nullptr, nullptr, 1), 0);
  // The limit is 1023 characters, and the range text on the next line is held to it as well. Of
  // these four definitions only the first may be counted.
  EXPECT_EQ(KIT(VDK_DefineOutput)(tooLong.c_str(), nullptr, nullptr, 1), 1);
  EXPECT_EQ(KIT(VDK_DefineOutput)("R", tooLong.c_str(), nullptr, 1), 1);
  EXPECT_EQ(KIT(VDK_DefineOutput)(nullptr, nullptr, nullptr, 1), 1);
  EXPECT_EQ(KIT(VDK_GetNumOutputs)(), 1);
  startRun(2);
  // A draw has no status to return, so a name that is too long shows as an error value, and the
  // function is not registered.
  EXPECT_TRUE(isErrorValue(KIT(VDK_Normal)(0, 1, tooLong.c_str())));
  EXPECT_EQ(KIT(VDK_GetNumFunctions)(), 0);
}

TEST_F(KitDefinitionsTest, LookupsBeforeTheFirstRunFindNothing) {
  // The tables have no slots until the first run starts: a lookup answers "not found".
  int16_t id = -7;
  EXPECT_EQ(idOf(0, "Price", 1, &id), 46);
  SampleStatistics stats{};
  int16_t count = -1;
  EXPECT_EQ(KIT(VDK_CalcStats)(0, "Price", 1, &stats, &count), 46);
  // The count starts at -1 so that the 0 proves it was written although the lookup failed.
  EXPECT_EQ(count, 0);
  double matrix[] = {1, 0.5, 0.5, 1};
  // Without slots, entering a name fails with 47, while looking for a matrix that is not there
  // gives 49 as it does during a run.
  EXPECT_EQ(KIT(VDK_Corrmat)("M", 2, matrix), 47);
  EXPECT_EQ(KIT(VDK_CorrmatVar)("Price", "M", 1), 49);
  EXPECT_EQ(KIT(VDK_Dep)("Price", "Cost", 0.5), 47);
  EXPECT_EQ(KIT(VDK_GetFunctionDef)(1, nullptr, nullptr, nullptr, nullptr), 41);
}

TEST_F(KitDefinitionsTest, TheRunSizesTheNameTables) {
  startRun(0);  // at least room for one name
  EXPECT_EQ(state().maxLabelledFunctions, 1);
  EXPECT_EQ(state().kitFunctionTable.size, 1);
  EXPECT_EQ(state().kitCorrelationTable.size, 1);
  // The matrix table has a size of its own, independent of the number of labelled functions.
  EXPECT_EQ(state().kitMatrixTable.size, 16381);
  // The start of the run sets the engine's input count to the limit, not to the number of
  // functions that will be called.
  EXPECT_EQ(state().inputCount, 1);
  KIT(VDK_StartSim)();
  KIT(VDK_StartIter)();
  KIT(VDK_Normal)(0, 1, "Only");
  // The name cannot be entered, so the draw returns an error value instead of a sample.
  EXPECT_TRUE(isErrorValue(KIT(VDK_Normal)(0, 1, "Second")));  // one slot: the table is full
  KIT(VDK_EndRun)();
  // The names stay readable after the run, until the next run empties the tables.
  int16_t id = 0;
  EXPECT_EQ(idOf(0, "only", 0, &id), 0);
  startRun(100);
  // A limit of 100 gives 199 slots, so there is spare room beyond the limit; the single slot above
  // is the case without any.
  EXPECT_EQ(state().kitFunctionTable.size, 199);
  EXPECT_EQ(state().kitCorrelationTable.size, 199);
  EXPECT_EQ(idOf(0, "Only", 0, &id), 46);
  EXPECT_EQ(KIT(VDK_GetNumFunctions)(), 0);
}

TEST_F(KitDefinitionsTest, LabelledFunctionsRegisterOnceAndAreFoundInAnyCase) {
  startRun(3);
  KIT(VDK_StartSim)();
  KIT(VDK_StartIter)();
  EXPECT_FALSE(isErrorValue(KIT(VDK_Normal)(10, 2, nullptr)));
  EXPECT_EQ(KIT(VDK_GetNumFunctions)(), 0);  // a draw without a name registers nothing
  const double first = KIT(VDK_Normal)(10, 2, "Unit Price");
  EXPECT_FALSE(isErrorValue(first));
  // The second call must return the stored sample and not draw again, or one input would have two
  // values within an iteration.
  EXPECT_EQ(KIT(VDK_Normal)(10, 2, "UNIT PRICE"), first);  // the same input in this iteration
  KIT(VDK_Uniform)(0, 1, "Second");
  KIT(VDK_Expon)(1, "Third");
  // The table still has room, so "Fourth" gets an entry and the id -4, but it lies beyond the
  // limit of 3 and has no sample. That is why the function count stays at 3 while the table counts
  // 4.
  EXPECT_TRUE(isErrorValue(KIT(VDK_Expon)(1, "Fourth")));  // beyond the most labelled functions
  EXPECT_EQ(KIT(VDK_GetNumFunctions)(), 3);
  EXPECT_EQ(state().kitFunctionTable.count, 4);  // registered, never sampled
  // Function ids are negative, in order of registration from -1, which keeps them apart from
  // output ids that start at 0.
  const IdCase cases[] = {{"unit price", 0, 0, -1},
                          {"Unit Price", 0, 0, -1},
                          {"third", 0, 0, -3},
                          {"Fourth", 0, 0, -4},
                          {"Nowhere", 0, 46, -7}};
  for (const IdCase& c : cases) {
    int16_t id = -7;
    EXPECT_EQ(idOf(0, c.name, c.position, &id), c.code) << c.name;
    EXPECT_EQ(id, c.id) << c.name;
  }
  EXPECT_EQ(functionText(1), "VDK_Normal(10,2)");  // the first call's arguments
  EXPECT_EQ(functionText(3), "VDK_Expon(1)");
  EXPECT_EQ(KIT(VDK_GetFunctionDef)(4, nullptr, nullptr, nullptr, nullptr), 41);
  int16_t nameLength = 0;
  char name[16];
  ASSERT_EQ(KIT(VDK_GetFunctionDef)(1, &nameLength, name, nullptr, nullptr), 0);
  EXPECT_EQ(std::string(name), "Unit Price");
  EXPECT_EQ(nameLength, 10);
}

TEST_F(KitDefinitionsTest, ArrayArgumentsShowTheirFirstFiveElements) {
  startRun(3);
  // The separator is used both between the arguments and inside the braces, as the expected texts
  // below show.
  state().listSeparator = ';';
  KIT(VDK_StartSim)();
  KIT(VDK_StartIter)();
  const double x[] = {1, 2, 3}, p[] = {1, 1, 2};
  // Seven elements are more than a definition text shows: five are written out and "..." stands
  // for the other two.
  const double seven[] = {1, 2, 3, 4, 5, 6, 7}, weights[] = {1, 1, 1, 1, 1, 1, 1};
  const double value = KIT(VDK_Discrete)(3, x, p, "D");
  EXPECT_TRUE(value == 1 || value == 2 || value == 3) << value;
  EXPECT_FALSE(isErrorValue(KIT(VDK_General)(0.5, 7.5, 7, seven, weights, "G")));
  // A negative count and a missing array must both end in an error value, without the elements
  // being read.
  EXPECT_TRUE(isErrorValue(KIT(VDK_Discrete)(-2, x, p, "Bad count")));
  EXPECT_TRUE(isErrorValue(KIT(VDK_Discrete)(3, nullptr, p, "No values")));
  EXPECT_EQ(functionText(1), "VDK_Discrete({1;2;3};{1;1;2})");
  EXPECT_EQ(functionText(2), "VDK_General(0.5;7.5;{1;2;3;4;5;...};{1;1;1;1;1;...})");
}

TEST_F(KitDefinitionsTest, TheInstanceReleaseFreesWhatTheKitHolds) {
  defineOutputs();
  startRun(2);
  KIT(VDK_StartSim)();
  KIT(VDK_StartIter)();
  KIT(VDK_Normal)(0, 1, "Price");
  // The handles are copied now because they are needed after the release, when the state can no
  // longer be asked for them.
  const CorvMemHandle blocks[] = {state().kitOutputList.array, state().kitFunctionTable.buckets,
                                  state().kitMatrixTable.order};
  // The memory library itself is asked for the sizes: nonzero before the release shows that the
  // blocks existed, so the zeros afterwards mean that they were freed.
  auto size = vexa::win::Library::load(systemFolder_, "CorvMem.DLL").bind<decltype(::CorvMemSize)>("CorvMemSize");
  for (CorvMemHandle block : blocks) ASSERT_NE(size(block), 0u);
  KIT(VDK_EndRun)();
  KIT(VXK4_Free)(static_cast<int32_t>(handle_));  // a kit program that ends without VDK_Free
  for (CorvMemHandle block : blocks) EXPECT_EQ(size(block), 0u);
}

TEST_F(KitDefinitionsTest, ASimulationTableGivesOneValuePerSimulation) {
  KIT(VDK_MaxLabelledFunctions)(1);
  // Three simulations of two iterations, matching the three table values and the two iteration
  // brackets in the loop.
  settings(3, 7, 3, 2);
  ASSERT_EQ(KIT(VDK_StartRun)(0), 0);
  const double values[] = {5, 6, 7};
  for (double expected : values) {
    KIT(VDK_StartSim)();
    KIT(VDK_StartIter)();
    // The value is chosen by the simulation and not by the iteration: the first simulation gives 5
    // in both iterations, the second 6 and the third 7.
    EXPECT_EQ(KIT(VDK_Simtable)(3, values, "T"), expected);
    KIT(VDK_EndIter)();
    KIT(VDK_StartIter)();
    EXPECT_EQ(KIT(VDK_Simtable)(3, values, "T"), expected);
    KIT(VDK_EndIter)();
    KIT(VDK_EndSim)();
  }
  KIT(VDK_EndRun)();
}

}  // namespace
}  // namespace vxk::testing
