// Damaged and truncated review files give an error status and leave the instance as it was; random
// damage to a saved file, in either form, never crashes the engine.
#include <cstring>
#include <random>
#include <set>

#include <vexa/compound/compound_file.h>

#include "review_fixture.h"
#include "review_header.h"

namespace vxk::testing {
namespace {

namespace compound = vexa::compound;

template <typename T>
std::string Patched(std::string bytes, std::size_t offset, T value) {
  char raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  return bytes.replace(offset, sizeof value, raw, sizeof value);
}

class DamagedReviewTest : public ReviewTest {
 protected:
  void SetUp() override {
    run({.simulationCount = 3, .iterationCount = 20, .inputCount = 2, .outputCount = 2, .simulationsDone = 3});
    ASSERT_EQ(save(review_), 0);
    good_ = ReadBytes(review_);
    goodSamples_ = ReadBytes(samples_);
    before_ = dumpStore();
  }
  const std::filesystem::path review_ = folder_ / "run.rev";
  const std::filesystem::path samples_ = folder_ / "run.SMP";
  std::string good_, goodSamples_, before_;
};

TEST_F(DamagedReviewTest, ABadHeaderOrAShortFileIsRefusedBeforeTheInstanceChanges) {
  struct Case {
    const char* what;
    std::string review;
    std::string samples;
  };
  const std::string& g = good_;
  const Case cases[] = {
      {"empty file", "", goodSamples_},
      {"one byte", g.substr(0, 1), goodSamples_},
      {"half a header", g.substr(0, 500), goodSamples_},
      {"header only", g.substr(0, kReviewHeaderSize), goodSamples_},
      {"last value cut", g.substr(0, g.size() - 1), goodSamples_},
      {"samples cut", g, goodSamples_.substr(0, goodSamples_.size() - 4)},
      {"unknown version", Patched<int16_t>(g, 0, 106), goodSamples_},
      {"current iteration past the iterations", Patched<int32_t>(g, 14, 21), goodSamples_},
      {"negative iterations", Patched<int32_t>(g, 10, -20), goodSamples_},
      {"negative current iteration", Patched<int32_t>(g, 14, -1), goodSamples_},
      {"negative kept inputs", Patched<int16_t>(g, 22, -2), goodSamples_},
      {"negative simulations", Patched<int16_t>(g, 24, -3), goodSamples_},
      {"negative outputs", Patched<int16_t>(g, 26, -1), goodSamples_},
      {"current simulation past the simulations", Patched<int16_t>(g, 28, 4), goodSamples_},
      {"negative current simulation", Patched<int16_t>(g, 28, -1), goodSamples_},
      {"more outputs than values", Patched<int16_t>(g, 26, 3), goodSamples_},
      {"a store beyond 2 GB", Patched<int32_t>(Patched<int32_t>(g, 10, 1 << 28), 14, 0), goodSamples_},
      {"older header claiming more", Patched<int32_t>(Patched<int16_t>(g, 0, 7), 12, 1000), goodSamples_},
  };
  for (const Case& c : cases) {
    WriteBytes(review_, c.review);
    WriteBytes(samples_, c.samples);
    EXPECT_EQ(load(review_), 25) << c.what;
    EXPECT_EQ(dumpStore(), before_) << c.what;
  }
}

// A kill between the two replacements of a save leaves the new samples file beside the old review file (the
// samples file is replaced first): the pair is refused, not loaded as one run.
TEST_F(DamagedReviewTest, APairTornBetweenItsTwoReplacementsIsRefused) {
  const std::string otherSamples = Patched<float>(goodSamples_, 0, 1234.5f);
  WriteBytes(samples_, otherSamples);
  EXPECT_EQ(load(review_), 15);
  EXPECT_EQ(dumpStore(), before_);
  WriteBytes(samples_, goodSamples_);
  EXPECT_EQ(load(review_), 0);
}

// Loads every damaged form; any status but success or the review's error codes, or a crash, fails.
void ExpectRefusedOrLoaded(int16_t status, const std::string& what) {
  static const std::set<int16_t> expected = {0, 1, 6, 12, 15, 22, 24, 25};
  EXPECT_TRUE(expected.contains(status)) << what << ": status " << status;
}

TEST_F(DamagedReviewTest, RandomDamageToAPlainFileNeverCrashes) {
  std::mt19937 random(2024);
  for (int round = 0; round < 300; ++round) {
    std::string review = good_;
    std::string samples = goodSamples_;
    std::string& target = round % 5 == 4 ? samples : review;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) {
      // Mostly the header, where the counts are.
      const std::size_t span = random() % 3 == 0 ? target.size() : std::min<std::size_t>(target.size(), 40);
      target[random() % span] = static_cast<char>(random());
    }
    if (round % 7 == 0) target.resize(random() % (target.size() + 1));
    WriteBytes(review_, review);
    WriteBytes(samples_, samples);
    ExpectRefusedOrLoaded(load(review_), "round " + std::to_string(round));
  }
}

// The headers the review fuzzer stored, each loaded as a whole review file without a samples file.
TEST_F(DamagedReviewTest, EveryStoredFuzzInputIsRefusedOrLoaded) {
  std::filesystem::remove(samples_);
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(REVIEW_FUZZ_REGRESSIONS)) {
    std::filesystem::copy_file(entry.path(), review_, std::filesystem::copy_options::overwrite_existing);
    ExpectRefusedOrLoaded(load(review_), entry.path().filename().string());
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}

TEST_F(DamagedReviewTest, RandomDamageToTheProjectStreamNeverCrashes) {
  const auto project = folder_ / "model.vxp";
  {
    auto file = compound::CompoundFile::create(project);
    file.root().createStream("Project");
    file.commit();
  }
  ASSERT_EQ(save(project), 0);
  const std::vector<std::byte> good =
      compound::CompoundFile::open(project).root().openStream("VXKLIB Data").readAll();
  std::mt19937 random(2025);
  for (int round = 0; round < 100; ++round) {
    std::vector<std::byte> bytes = good;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) {
      // The run fields, or anywhere (the model information at the end included).
      const std::size_t span = random() % 2 == 0 ? 68 : bytes.size();
      bytes[random() % span] = static_cast<std::byte>(random());
    }
    if (round % 6 == 0) bytes.resize(random() % (bytes.size() + 1));
    {
      auto file = compound::CompoundFile::open(project, compound::OpenMode::ReadWrite);
      file.root().createStream("VXKLIB Data").write(bytes);
      file.commit();
    }
    ExpectRefusedOrLoaded(load(project), "round " + std::to_string(round));
  }
}

}  // namespace
}  // namespace vxk::testing
