/*
 * Checks named messages broadcast between processes: the ids their names give, who hears them and
 * what a sender is told. Peer processes listen or send and report in lines of text, which the
 * tests read in step with their own broadcasts. Peers inherit this process's environment, so each
 * test sets up its TestEnvironment before starting any; a changed VEXA_NAMESPACE puts a peer
 * elsewhere. Listeners in this process hear nothing until its event loop runs.
 */
#include "vexa/automation/window_messages.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "test_support.h"
#include "vexa/win/testing.h"

namespace vexa::automation {
namespace {

using testing::application;
using testing::readLine;
using testing::runEvents;
using testing::startPeer;
using win::testing::upperVectorHalvesInUse;

// Ids lie between 0xC000 and 0xFFFF and ignore the case of the name; 0 stands for a name that is
// refused, here an empty one and one of 300 characters.
TEST(WindowMessagesTest, NamesGiveTheSameIdInEveryProcessOfTheNamespace) {
  win::testing::TestEnvironment environment;
  const uint32_t id = registerWindowMessage("Vexa communication");
  EXPECT_GE(id, 0xC000u);
  EXPECT_LE(id, 0xFFFFu);
  EXPECT_EQ(registerWindowMessage("VEXA COMMUNICATION"), id);
  EXPECT_NE(registerWindowMessage("Quillon communication"), id);
  EXPECT_EQ(registerWindowMessage(""), 0u);
  EXPECT_EQ(registerWindowMessage(std::string(300, 'x')), 0u);

  application();
  // Only the id line matters: a count of 0 is never reached, so the peer ends by its time-out of 1
  // ms.
  auto peer = startPeer({"listen", "vexa Communication", "0", "1"});
  EXPECT_EQ(readLine(*peer), "id " + std::to_string(id));
}

TEST(WindowMessagesTest, BroadcastsReachListenersOfTheNamespaceOnly) {
  win::testing::TestEnvironment environment;
  application();
  const uint32_t id = registerWindowMessage("Vexa communication");
  auto first = startPeer({"listen", "Vexa communication", "2", "60000"});
  auto second = startPeer({"listen", "vexa communication", "2", "60000"});
  QProcessEnvironment elsewhere = QProcessEnvironment::systemEnvironment();
  elsewhere.insert("VEXA_NAMESPACE", QString::fromStdString(environment.namespaceName() + "-other"));
  // Nothing should reach this peer, so its short time-out has to end it and bring out "heard 0".
  auto other = startPeer({"listen", "Vexa communication", "1", "1500"}, elsewhere);
  // All three must be listening before the first broadcast, or a late one would miss it and fall
  // short of its count.
  for (QProcess* peer : {first.get(), second.get(), other.get()}) {
    EXPECT_EQ(readLine(*peer).rfind("id ", 0), 0u);
    EXPECT_EQ(readLine(*peer), "ready");
  }

  std::vector<std::pair<uint64_t, int64_t>> heardHere;
  WindowMessageListener listener(id, [&](uint64_t w, int64_t l) { heardHere.emplace_back(w, l); });
  // Another message of the namespace is not delivered to these listeners.
  ASSERT_TRUE(broadcastWindowMessage(registerWindowMessage("Quillon communication"), 1, 1));
  // 0x80000001 must stay the positive 2147483649 on its way, not turn negative as a 32-bit value
  // would; the -5 after it must keep its sign.
  ASSERT_TRUE(broadcastWindowMessage(id, 210, int64_t(0x80000001u)));
  ASSERT_TRUE(broadcastWindowMessage(id, 220, -5));
  for (QProcess* peer : {first.get(), second.get()}) {
    EXPECT_EQ(readLine(*peer), "message 210 2147483649");
    EXPECT_EQ(readLine(*peer), "message 220 -5");
    EXPECT_EQ(readLine(*peer), "heard 2");
  }
  EXPECT_EQ(readLine(*other), "heard 0");
  // Reading the peers' lines does not run this process's event loop, so its own listener gets its
  // turn here.
  runEvents(200);
  EXPECT_EQ(heardHere, (std::vector<std::pair<uint64_t, int64_t>>{{210, 0x80000001u}, {220, -5}}));
}

TEST(WindowMessagesTest, AProcessWithoutApplicationObjectOrEventLoopBroadcasts) {
  win::testing::TestEnvironment environment;
  application();
  std::vector<std::pair<uint64_t, int64_t>> heard;
  WindowMessageListener listener(registerWindowMessage("Vexa communication"),
                                 [&](uint64_t w, int64_t l) { heard.emplace_back(w, l); });
  auto sender = startPeer({"send", "vexa communication", "220", "-2147483648"});
  EXPECT_EQ(readLine(*sender), "sent");
  // Stops at the first message, or after 1200 rounds of 50 ms, a minute.
  for (int waited = 0; heard.empty() && waited < 60000; waited += 50) runEvents(50);
  // The sender waits for the end of its input, so it is let go only after its broadcast has been
  // heard.
  sender->closeWriteChannel();
  EXPECT_TRUE(sender->waitForFinished(60000));
  EXPECT_EQ(heard, (std::vector<std::pair<uint64_t, int64_t>>{{220, -2147483648LL}}));
}

// A sender finds no session bus where the bus library would look for one (its address, the user's bus
// socket, an X display to start one for): it says at once that nothing was sent, and sends where there is one.
TEST(WindowMessagesTest, ASenderWithoutASessionBusKnowsThatNothingWasSent) {
  win::testing::TestEnvironment environment;
  application();
  QTemporaryDir emptyRuntime;
  QProcessEnvironment noBus = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY"}) noBus.remove(name);
  noBus.insert("XDG_RUNTIME_DIR", emptyRuntime.path());
  // The run with a bus comes first and shows that the same command does send, so "not sent" can be
  // put down to the changed environment.
  for (const auto& [environmentOfSender, answer] :
       {std::pair{QProcessEnvironment::systemEnvironment(), "sent"}, std::pair{noBus, "not sent"}}) {
    auto sender = startPeer({"send", "vexa communication", "1", "2"}, environmentOfSender);
    EXPECT_EQ(readLine(*sender), answer);
    sender->closeWriteChannel();
    EXPECT_TRUE(sender->waitForFinished(60000));
  }
}

TEST(WindowMessagesTest, ABroadcastLeavesTheSendersVectorRegistersClean) {
  win::testing::TestEnvironment environment;
  // Tests whether there is a reading at all, not whether it is true: the function returns an
  // optional.
  if (!upperVectorHalvesInUse()) GTEST_SKIP() << "the processor does not report its vector state";
  const uint32_t id = registerWindowMessage("Vexa communication");
  for (int64_t i = 0; i < 3; ++i) {
    // Clears the upper halves so that each round starts from a known state and a dirty result can
    // only come from the broadcast. It has to follow the skip above, since a processor without AVX
    // lacks this instruction.
    asm volatile("vzeroupper");
    ASSERT_EQ(upperVectorHalvesInUse(), false);
    ASSERT_TRUE(broadcastWindowMessage(id, 210, i));
    EXPECT_EQ(upperVectorHalvesInUse(), false) << "after broadcast " << i;
  }
}

}  // namespace
}  // namespace vexa::automation
