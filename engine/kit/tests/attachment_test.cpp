// Attaching the kit program and its settings.
#include <cstring>
#include <string>

#include "kit_fixture.h"

namespace vxk::testing {
namespace {

using KitAttachmentTest = KitTest;

TEST_F(KitAttachmentTest, InitAttachesAndResetsTheSwitches) {
  EXPECT_NE(handle_, 0u);
  EXPECT_EQ(state().instanceHandle, static_cast<int32_t>(handle_));
  // For the base index, -1 only reads and another value is stored and returned. The second -1
  // shows that the 0 was kept.
  EXPECT_EQ(KIT(VDK_BaseIndex)(-1), 1);
  EXPECT_EQ(KIT(VDK_BaseIndex)(0), 0);
  EXPECT_EQ(KIT(VDK_BaseIndex)(-1), 0);
  // This switch answers with the value it had before the call: the first call stores 0 but returns
  // the initial 1, and the second returns that 0.
  EXPECT_EQ(KIT(VDK_UseAtVexaInterface)(0), 1);
  EXPECT_EQ(KIT(VDK_UseAtVexaInterface)(0), 0);
  // A value other than 0 and 1 is kept as 1, which is checked in the state because the call itself
  // answers 0.
  EXPECT_EQ(KIT(VDK_UpdateDisplay)(7), 0);
  EXPECT_EQ(state().updateDisplayFlag, 1);
  EXPECT_EQ(KIT(VDK_MaxLabelledFunctions)(12), 12);
  EXPECT_EQ(KIT(VDK_MaxLabelledFunctions)(-1), 12);
  EXPECT_EQ(KIT(VDK_IsSimRunning)(), 0);
}

TEST_F(KitAttachmentTest, EveryExportAlsoAnswersToItsNameInCapitals) {
  EXPECT_EQ(KIT(VDK_BaseIndex)(0), 0);
  // Reading 0 through the capitals name, after it was set through the mixed-case one, shows that
  // both names work on the same state.
  EXPECT_EQ(engine().library.bind<decltype(::VDK_BaseIndex)>("VDK_BASEINDEX")(-1), 0);
  EXPECT_EQ(engine().library.bind<decltype(::VDK_GetNumOutputs)>("VDK_GETNUMOUTPUTS")(), 0);
  EXPECT_NE(engine().library.bind<decltype(::VDK_Normal)>("VDK_NORMAL"), nullptr);
  EXPECT_NE(
      engine().library.bind<decltype(::VDK_CalculateSampleOutputCorrelation)>("VDK_CALCULATESAMPLEOUTPUTCORRELATION"),
      nullptr);
}

// The first three fields are the values passed in, the stored ones are expected in the shared
// state, and the read ones are expected back from the call.
struct SettingsCase {
  int16_t seed;
  int16_t simulations;
  int32_t iterations;
  int32_t storedSeed;
  bool fixed;
  int16_t readSeed;
  int16_t readSimulations;
  int32_t storedIterations;
};

TEST_F(KitAttachmentTest, SettingsStoreAndReadBack) {
  const SettingsCase cases[] = {
      // seed -1 is the constant seed 1, not fixed; any other seed is fixed at its absolute value
      {-1, 3, 100, 1, false, 1, 3, 100},
      {17, 1, -500, 17, true, 17, 1, 500},
      {-17, 40, 10, 17, true, 17, 40, 10},
  };
  for (const SettingsCase& c : cases) {
    int16_t type = 3, seed = c.seed, simulations = c.simulations, collect = 0;
    int32_t iterations = c.iterations;
    // A first argument of 1 stores the settings and 0 reads them; both directions use the same
    // pointers.
    KIT(VDK_Settings)(1, &type, &seed, &simulations, &iterations, &collect);
    EXPECT_EQ(state().seedCopy, c.storedSeed) << c.seed;
    EXPECT_EQ(state().fixedSeed != 0, c.fixed) << c.seed;
    // The state keeps the iteration count positive, yet the sign survives the round trip: -500 is
    // stored as 500 and read back as -500.
    EXPECT_EQ(state().iterationCount, c.storedIterations);
    EXPECT_EQ(state().saveInputSamplesMode, 0);
    int16_t readType = 0, readSeed = 0, readSimulations = 0, readCollect = 9;
    int32_t readIterations = 0;
    KIT(VDK_Settings)(0, &readType, &readSeed, &readSimulations, &readIterations, &readCollect);
    EXPECT_EQ(readType, 3);
    EXPECT_EQ(readSeed, c.readSeed);
    EXPECT_EQ(readSimulations, c.readSimulations);
    EXPECT_EQ(readIterations, c.iterations);
    EXPECT_EQ(readCollect, 0);
  }
  // The read-back simulation count stops at 32,767.
  state().simulationCount = 40000;
  // The caller's count is 16 bits wide, so a plain narrowing of 40000 would give -25536 instead of
  // the limit.
  int16_t type = 0, seed = 0, simulations = 0, collect = 0;
  int32_t iterations = 0;
  KIT(VDK_Settings)(0, &type, &seed, &simulations, &iterations, &collect);
  EXPECT_EQ(simulations, 32767);
}

TEST_F(KitAttachmentTest, TheSimulationNameKeeps256CharactersAndReadsBackBounded) {
  std::string longName(300, 'n');
  // The marker sits at index 255, the last character that is kept, so a name cut one character
  // short would fail the comparison.
  longName[255] = 'L';
  EXPECT_EQ(KIT(VDK_SimName)(longName.data(), 1), 0);
  char read[VDK_SIM_NAME_BUFFER + 8];
  // The eight bytes beyond the documented buffer size are filled as a guard; the first of them
  // must still be '#' after the unterminated name is read.
  std::memset(read, '#', sizeof read);
  EXPECT_EQ(KIT(VDK_SimName)(read, 0), 0);
  EXPECT_EQ(std::string(read), longName.substr(0, 256));
  // A name field without its NUL (written by another process) still reads back as 256 characters.
  std::memset(state().simulationName, 'x', sizeof state().simulationName);
  std::memset(read, '#', sizeof read);
  KIT(VDK_SimName)(read, 0);
  EXPECT_EQ(std::string(read), std::string(256, 'x'));
  EXPECT_EQ(read[VDK_SIM_NAME_BUFFER], '#');
}

TEST_F(KitAttachmentTest, TheStartWordIsSharedOnceAttached) {
  EXPECT_EQ(KIT(VDK_SimShouldStart)(-1), 0);
  EXPECT_EQ(KIT(VDK_SimShouldStart)(1), 1);
  EXPECT_EQ(state().kitStartHandshake, 1);
  // Writing the field directly stands for the other program's side of the handshake: the next read
  // must see 3, or the polling in VDK_StartRun would never notice an answer.
  state().kitStartHandshake = 3;
  EXPECT_EQ(KIT(VDK_SimShouldStart)(-1), 3);
}

}  // namespace
}  // namespace vxk::testing
