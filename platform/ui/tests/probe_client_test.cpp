// The probe client's requests as the probes of other processes see them: they poll the folder while the test
// writes, so a request must never be seen half-written.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include <vexa/ui/probe_client.h>
#include <vexa/ui/testing.h>
#include <vexa/win/testing.h>

namespace {

namespace fs = std::filesystem;

// A snapshot asked of one process is never read by another probe as a request for any process (an empty one),
// which would have that probe answer with its own windows.
TEST(ProbeClientTest, ASnapshotRequestForOneProcessIsNeverSeenWithoutItsProcess) {
  vexa::ui::testing::application();
  vexa::win::testing::TestEnvironment environment;
  const fs::path folder = environment.windowsDirectory() / "probe";
  const vexa::ui::testing::ProbeClient client(folder);

  // A probe of another process: it reads each request as soon as it appears, and answers it.
  std::atomic<bool> stop{false};
  std::atomic<int> emptyRequests{0};
  std::thread probe([&] {
    while (!stop) {
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".request") continue;
        std::string text;
        std::getline(std::ifstream(entry.path()), text);
        if (text.empty()) ++emptyRequests;
        if (text.empty() || text == "4242") {
          std::ofstream(fs::path(entry.path()).replace_extension(".txt")) << "window\tanswer\n";
          fs::remove(entry.path(), error);
        }
      }
    }
  });
  for (int k = 0; k < 200; ++k) EXPECT_TRUE(client.snapshot("shot-" + std::to_string(k), 4242));
  stop = true;
  probe.join();
  EXPECT_EQ(emptyRequests, 0);
}

// A request made again under a name used before gets its own answer: the earlier one, still in the folder, is
// not taken for it (a test that asks "listed-1" in a second session over the same folder would read the first
// session's windows at once).
TEST(ProbeClientTest, ARequestMadeAgainUnderItsNameGetsItsOwnAnswer) {
  vexa::ui::testing::application();
  vexa::win::testing::TestEnvironment environment;
  const fs::path folder = environment.windowsDirectory() / "probe";
  const vexa::ui::testing::ProbeClient client(folder);

  // A probe that answers each request with the request's own text.
  std::atomic<bool> stop{false};
  std::thread probe([&] {
    const std::pair<const char*, const char*> kinds[] = {{".request", ".txt"}, {".act", ".done"}, {".where", ".place"}};
    while (!stop) {
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(folder, error))
        for (const auto& [request, answer] : kinds) {
          if (entry.path().extension() != request) continue;
          const std::string text = vexa::ui::testing::readFile(entry.path());
          const fs::path part = fs::path(entry.path()).replace_extension(".answer-part");
          std::ofstream(part) << text;
          fs::rename(part, fs::path(entry.path()).replace_extension(answer), error);
          fs::remove(entry.path(), error);
        }
    }
  });
  for (const int round : {1, 2}) {
    SCOPED_TRACE(round);
    const std::string text = std::to_string(round);
    EXPECT_EQ(client.snapshot("listed-1", round), text);
    EXPECT_EQ(client.act("open", text, 60000), text);
    EXPECT_EQ(client.place("start", text + " 0 4 4 0 0 8 8", 60000), QRect(round, 0, 4, 4));
  }
  stop = true;
  probe.join();
}

}  // namespace
