// Results-graph function lists, cell-reference target lists and simulation names.
#include <cstring>

#include <corvmem/corvmem.h>

#include "modelinfo_fixture.h"

namespace vxk::testing {
namespace {

TEST_F(ModelInfoTest, AResultsGraphEntryIsStoredAsSeparatedFieldsAndReadBack) {
  attach();
  // The count comes first: it gives the list its two entries, and an index at or beyond it is
  // refused with status 1.
  int32_t count = 2;
  ASSERT_EQ(api().setGetNumGraphFunctions(0, 0, 0, &count), 0);
  char text[] = "Sheet1!A1";
  int16_t kind = 1;
  int32_t index = 7;
  ASSERT_EQ(api().setGetGraphFunction(0, 0, 0, 0, text, &kind, &index), 0);
  // This text contains the byte that separates the stored fields. A read that split at the first
  // separator would give "odd", so kind and index have to be told apart from the text in another
  // way.
  char withSeparator[] = "odd\x01name";
  int16_t negativeKind = -1;
  int32_t bigIndex = 2147483647;
  ASSERT_EQ(api().setGetGraphFunction(0, 0, 0, 1, withSeparator, &negativeKind, &bigIndex), 0);

  auto corvMem = vexa::win::Library::load(systemFolder_, "CorvMem.DLL");
  auto lock = corvMem.bind<decltype(::CorvMemLock)>("CorvMemLock");
  // The header is a copy, so it has to be fetched again after the list changes. Its entryArray is
  // a handle to an array of handles, and each of those must be locked in turn to reach an entry's
  // text.
  ListHeader list = record(1)->resultsGraphFunctionLists[0];
  ASSERT_EQ(list.count, 2);
  CorvMemHandle entry = static_cast<CorvMemHandle*>(lock(list.entryArray))[0];
  // The literal is in pieces because a hex escape takes in all hex digits that follow: "\x01"
  // directly before "1" would be read as \x011.
  EXPECT_EQ(std::string(static_cast<char*>(lock(entry))),
            "Sheet1!A1\x01"
            "1\x01"
            "7\x01");

  struct Case {
    int32_t index;
    std::string text;
    int16_t kind;
    int32_t sourceIndex;
  };
  for (const Case& c : {Case{0, "Sheet1!A1", 1, 7}, Case{1, "odd\x01name", -1, 2147483647}}) {
    TextBuffer back;
    // The values start at 99, which neither case expects, so a field the export leaves unwritten
    // fails the comparison.
    int16_t backKind = 99;
    int32_t backIndex = 99;
    EXPECT_EQ(api().setGetGraphFunction(0, 0, 1, c.index, back, &backKind, &backIndex), 0);
    EXPECT_EQ(back.str(), c.text);
    EXPECT_EQ(backKind, c.kind);
    EXPECT_EQ(backIndex, c.sourceIndex);
  }
  EXPECT_EQ(api().setGetGraphFunction(0, 0, 1, 0, nullptr, nullptr, nullptr), 0);

  // Bad lists and indices; the other list is apart.
  EXPECT_EQ(api().setGetGraphFunction(0, 2, 1, 0, nullptr, nullptr, nullptr), 1000);
  // Lists 0 and 1 exist, so 2 and -1 give 1000. Within a valid list, an index at or past the count
  // gives 1: index 2 of two entries, or index 0 of list 1, which has had no count set.
  EXPECT_EQ(api().setGetNumGraphFunctions(0, -1, 1, &count), 1000);
  EXPECT_EQ(api().setGetGraphFunction(0, 0, 1, 2, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(api().setGetGraphFunction(0, 1, 1, 0, nullptr, nullptr, nullptr), 1);

  // A count of 0 frees the list.
  count = 0;
  EXPECT_EQ(api().setGetNumGraphFunctions(0, 0, 0, &count), 0);
  list = record(1)->resultsGraphFunctionLists[0];
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.entryArray, 0u);
  // Starting from -1 shows that reading the count of a freed list really writes 0.
  count = -1;
  EXPECT_EQ(api().setGetNumGraphFunctions(0, 0, 1, &count), 0);
  EXPECT_EQ(count, 0);
}

TEST_F(ModelInfoTest, TargetListsReadBackAndSerialise) {
  attach();
  int32_t count = 3;
  ASSERT_EQ(api().setGetNumTargets(0, 1, 0, &count), 0);
  // The empty middle text must keep its place: it is stored as a length of 0 with no bytes after
  // it.
  const char* targets[] = {"'[PLAN.XLSX]MODEL'!B7", "", "'[GRÖSSE.XLSX]S'!C1"};
  for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(api().setGetTarget(0, 1, 0, i, const_cast<char*>(targets[i])), 0);
  TextBuffer back;
  EXPECT_EQ(api().setGetTarget(0, 1, 1, 2, back), 0);
  EXPECT_EQ(back.str(), targets[2]);
  EXPECT_EQ(api().setGetTarget(0, 1, 1, 3, back), 1);
  EXPECT_EQ(api().setGetTarget(0, 5, 1, 0, back), 1000);

  // Bytes: the count, then each text as a length and its Windows-1252 bytes.
  int32_t size = -1;
  ASSERT_EQ(api().streamTargets(0, 1, 1, 1, nullptr, 0, &size), 0);
  std::vector<char> blob(static_cast<std::size_t>(size));
  ASSERT_EQ(api().streamTargets(0, 1, 1, 1, blob.data(), static_cast<uint32_t>(blob.size()), nullptr), 0);
  // The length is given explicitly because the literal contains zero bytes. 0x15 is the 21 bytes
  // of the first text and 0x13 the 19 of the last, where Ö is the single byte D6; in all 56 bytes.
  std::string expected("\x03\0\0\0\x15\0\0\0'[PLAN.XLSX]MODEL'!B7\0\0\0\0\x13\0\0\0'[GR\xD6SSE.XLSX]S'!C1",
                       4 + 4 + 21 + 4 + 4 + 19);
  EXPECT_EQ(std::string(blob.begin(), blob.end()), expected);

  // Round trip into the other list.
  int32_t moved = -1;
  ASSERT_EQ(api().streamTargets(0, 0, 0, 1, blob.data(), static_cast<uint32_t>(blob.size()), &moved), 0);
  EXPECT_EQ(moved, size);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(api().setGetTarget(0, 0, 1, i, back), 0);
    EXPECT_EQ(back.str(), targets[i]);
  }

  // Every truncation gives the read error and leaves the list empty.
  for (std::size_t length = 0; length < blob.size(); ++length) {
    ASSERT_EQ(api().streamTargets(0, 0, 0, 1, blob.data(), static_cast<uint32_t>(length), nullptr), 25) << length;
    EXPECT_EQ(api().setGetNumTargets(0, 0, 1, &count), 0);
    ASSERT_EQ(count, 0);
  }

  // An empty list is the count 0 alone.
  api().freeTargets(0, 1);
  // The blob still has its 56 bytes, so size has to report the 4 bytes written and not the room
  // available.
  ASSERT_EQ(api().streamTargets(0, 1, 1, 1, blob.data(), static_cast<uint32_t>(blob.size()), &size), 0);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(std::string(blob.data(), 4), std::string(4, '\0'));
}

TEST_F(ModelInfoTest, SimulationNamesKeepTheFirstNameAndGrowWithALaterRun) {
  attach();
  EngineInstanceState* state = record(1);
  TextBuffer name;
  // The buffer is preset, so an empty result means that the export wrote an empty string and did
  // not simply leave the buffer alone.
  auto nameOf = [&](int32_t sim) {
    std::strcpy(name, "untouched");
    EXPECT_EQ(api().getSimName(0, sim, name), 0);
    return name.str();
  };

  // Outside a run nothing is stored.
  state->simulationCount = 2;
  EXPECT_EQ(api().setCurrentSimName(0, "ignored"), 0);
  EXPECT_EQ(nameOf(0), "");
  EXPECT_EQ(CorvMemHandle{state->simulationNames}, 0u);

  state->simulationRunning = 1;
  // Simulations count from zero here, so a simulationCount of 2 covers 0 and 1, and 2 already
  // reads as empty.
  state->currentSimulation = 0;
  EXPECT_EQ(api().setCurrentSimName(0, "Base case"), 0);
  EXPECT_EQ(api().setCurrentSimName(0, "Second try"), 0);  // the first name stays
  state->currentSimulation = 1;
  EXPECT_EQ(api().setCurrentSimName(0, "High €"), 0);
  EXPECT_EQ(nameOf(0), "Base case");
  EXPECT_EQ(nameOf(1), "High €");
  EXPECT_EQ(nameOf(2), "");  // outside the run's simulations
  EXPECT_EQ(nameOf(-1), "");
  EXPECT_EQ(api().getSimName(0, 0, nullptr), 0);

  // A later run with more simulations: its names beyond the first array are stored and read back.
  state->simulationCount = 5;
  // Only 2 and 4 get names, so 3 must read as empty in the larger array, and the names from the
  // earlier run must survive its growth.
  for (int32_t sim : {2, 4}) {
    state->currentSimulation = sim;
    EXPECT_EQ(api().setCurrentSimName(0, ("Run 2 sim " + std::to_string(sim)).c_str()), 0);
  }
  EXPECT_EQ(nameOf(4), "Run 2 sim 4");
  EXPECT_EQ(nameOf(2), "Run 2 sim 2");
  EXPECT_EQ(nameOf(3), "");
  EXPECT_EQ(nameOf(1), "High €");

  // A run with fewer simulations reads only its own.
  state->simulationCount = 1;
  // The name of simulation 1 was stored before, but a count of 1 covers simulation 0 alone, so the
  // read gives an empty text.
  EXPECT_EQ(nameOf(1), "");
  state->simulationRunning = 0;
}

}  // namespace
}  // namespace vxk::testing
