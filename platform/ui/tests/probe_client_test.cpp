// The probe client's requests as the probes of other processes see them: they poll the folder while the test
// writes, so a request must never be seen half-written.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include <vexa/ui/probe_client.h>
#include <vexa/ui/testing.h>
#include <vexa/win/testing.h>

namespace {

namespace fs = std::filesystem;

class ProbeClientTest : public ::testing::Test {
 protected:
  void TearDown() override { StopProbe(); }

  // A probe of another process, on a thread of its own: it reads each file of the folder as soon as it appears
  // and hands it to `take`, until StopProbe.
  void StartProbe(std::function<void(const fs::path&)> take) {
    probe_ = std::thread([this, take = std::move(take)] {
      while (!stop_) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder_, error)) take(entry.path());
      }
    });
  }
  void StopProbe() {
    stop_ = true;
    if (probe_.joinable()) probe_.join();
  }

  QApplication& application_ = vexa::ui::testing::application();
  vexa::win::testing::TestEnvironment environment_;
  const fs::path folder_ = environment_.windowsDirectory() / "probe";
  const vexa::ui::testing::ProbeClient client_{folder_};

 private:
  std::atomic<bool> stop_{false};
  std::thread probe_;
};

// A snapshot asked of one process is never read by another probe as a request for any process (an empty one),
// which would have that probe answer with its own windows.
TEST_F(ProbeClientTest, ASnapshotRequestForOneProcessIsNeverSeenWithoutItsProcess) {
  // It answers the requests for the process and for any process.
  std::atomic<int> emptyRequests{0};
  StartProbe([&](const fs::path& file) {
    if (file.extension() != ".request") return;
    std::string text;
    std::getline(std::ifstream(file), text);
    if (text.empty()) ++emptyRequests;
    if (text.empty() || text == "4242") {
      std::ofstream(fs::path(file).replace_extension(".txt")) << "window\tanswer\n";
      std::error_code error;
      fs::remove(file, error);
    }
  });
  for (int k = 0; k < 200; ++k) EXPECT_TRUE(client_.snapshot("shot-" + std::to_string(k), 4242));
  StopProbe();
  EXPECT_EQ(emptyRequests, 0);
}

// A request made again under a name used before gets its own answer: the earlier one, still in the folder, is
// not taken for it (a test that asks "listed-1" in a second session over the same folder would read the first
// session's windows at once).
TEST_F(ProbeClientTest, ARequestMadeAgainUnderItsNameGetsItsOwnAnswer) {
  // It answers each request with the request's own text.
  StartProbe([](const fs::path& file) {
    const std::pair<const char*, const char*> kinds[] = {{".request", ".txt"}, {".act", ".done"}, {".where", ".place"}};
    for (const auto& [request, answer] : kinds) {
      if (file.extension() != request) continue;
      const std::string text = vexa::ui::testing::readFile(file);
      const fs::path part = fs::path(file).replace_extension(".answer-part");
      std::ofstream(part) << text;
      std::error_code error;
      fs::rename(part, fs::path(file).replace_extension(answer), error);
      fs::remove(file, error);
    }
  });
  for (const int round : {1, 2}) {
    SCOPED_TRACE(round);
    const std::string text = std::to_string(round);
    EXPECT_EQ(client_.snapshot("listed-1", round), text);
    EXPECT_EQ(client_.act("open", text, 60000), text);
    EXPECT_EQ(client_.place("start", text + " 0 4 4 0 0 8 8", 60000), QRect(round, 0, 4, 4));
  }
}

}  // namespace
