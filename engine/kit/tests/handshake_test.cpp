// The start handshake with the results program, played by a peer process: present and answering,
// cancelling, silent, stuck preparing, absent; and a run that cannot start after the hand-over.
#include <chrono>
#include <string>

#include "kit_fixture.h"

namespace vxk::testing {
namespace {

constexpr const char* kNotResponding = "VEXA is not responding.  Simulation cancelled.";

class KitHandshakeTest : public KitTest {
 protected:
  KitHandshakeTest() { settings(3, 5, 1, 10); }

  // VDK_StartRun's status and how long it took.
  int16_t startRun(std::chrono::milliseconds* took = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    const int16_t code = KIT(VDK_StartRun)(0);
    if (took) *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return code;
  }
  int16_t word() { return KIT(VDK_SimShouldStart)(-1); }
};

TEST_F(KitHandshakeTest, WithoutAResultsProgramTheRunStartsAtOnce) {
  KIT(VDK_SimShouldStart)(7);
  EXPECT_EQ(startRun(), 0);
  EXPECT_EQ(word(), 0);
  EXPECT_EQ(KIT(VDK_IsSimRunning)(), 1);
  EXPECT_TRUE(boxes_.shown().empty());
  EXPECT_EQ(KIT(VDK_EndRun)(), 0);
  EXPECT_EQ(KIT(VDK_IsSimRunning)(), 0);
}

TEST_F(KitHandshakeTest, AResultsProgramThatAnswersSeesTheRunStartWithItsOutputs) {
  double values[2] = {};
  KIT(VDK_DefineOutput)("X", nullptr, values, 2);
  KIT(VDK_DefineOutput)("Y", nullptr, values, 1);
  startPeer({"answer", "2"});
  awaitPeerWindow();
  EXPECT_EQ(startRun(), 0);
  EXPECT_EQ(peerExitCode(), 0);
  EXPECT_TRUE(boxes_.shown().empty());
  KIT(VDK_EndRun)();
}

TEST_F(KitHandshakeTest, TheHandOverIsSkippedWhenSwitchedOff) {
  startPeer({"silent"});
  awaitPeerWindow();
  KIT(VDK_UseAtVexaInterface)(0);
  std::chrono::milliseconds took{};
  EXPECT_EQ(startRun(&took), 0);
  EXPECT_LT(took.count(), kTestWaitMs);
  KIT(VDK_EndRun)();
}

TEST_F(KitHandshakeTest, AResultsProgramThatCancelsCancelsTheRun) {
  startPeer({"cancel"});
  awaitPeerWindow();
  EXPECT_EQ(startRun(), 44);
  EXPECT_EQ(word(), 9);
  EXPECT_EQ(KIT(VDK_IsSimRunning)(), 0);
  EXPECT_TRUE(boxes_.shown().empty());
  EXPECT_EQ(peerExitCode(), 0);
}

// A results program that never answers, or that never ends its preparation, is given up after the wait:
// the box, the word 9, status 44.
TEST_F(KitHandshakeTest, AResultsProgramThatDoesNotAnswerIsGivenUpAfterTheWait) {
  for (const char* mode : {"silent", "prepare"}) {
    startPeer({mode});
    awaitPeerWindow();
    std::chrono::milliseconds took{};
    EXPECT_EQ(startRun(&took), 44) << mode;
    EXPECT_GE(took.count(), kTestWaitMs - 5) << mode;
    EXPECT_LT(took.count(), 10 * kTestWaitMs) << mode;
    EXPECT_EQ(word(), 9) << mode;
    EXPECT_EQ(KIT(VDK_IsSimRunning)(), 0) << mode;
    if (std::string(mode) == "prepare") {
      EXPECT_EQ(peerExitCode(), 0);  // it saw the cancellation
    }
    stopPeer();
  }
  ASSERT_EQ(boxes_.shown().size(), 2u);
  EXPECT_EQ(boxes_.shown()[1].text, kNotResponding);
  EXPECT_EQ(boxes_.shown()[1].caption, "Error");
}

TEST_F(KitHandshakeTest, ARunThatCannotStartTellsTheWaitingResultsProgram) {
  settings(3, 5, -1, 10);  // a negative simulation count is stored as given, and the run cannot start
  startPeer({"answer", "0"});
  awaitPeerWindow();
  EXPECT_EQ(startRun(), 12);
  EXPECT_EQ(peerExitCode(), 3);  // it saw 9 instead of waiting for ever
  EXPECT_EQ(state().busyFlag, 0);
}

}  // namespace
}  // namespace vxk::testing
