// Damaged and truncated review files give an error status and leave the instance as it was; random
// damage to a saved file, in either form, never crashes the engine.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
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
      // 100,000,000 iterations of one output, stopped before the first: a store of 400 MB that no file holds.
      {"a store its files do not hold",
       Patched<int16_t>(Patched<int16_t>(Patched<int16_t>(Patched<int16_t>(
                                             Patched<int32_t>(Patched<int32_t>(g, 10, 100'000'000), 14, 0), 22, 0),
                                         24, 1),
                        26, 1),
                        28, 0),
       goodSamples_},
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
  const std::vector<std::byte> good = compound::CompoundFile::open(project).root().openStream("VXKLIB Data").readAll();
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

// A project file whose review stream holds these bytes.
void WriteReviewStream(const std::filesystem::path& project, const std::string& stream) {
  auto file = compound::CompoundFile::create(project);
  file.root().createStream("VXKLIB Data").write(std::as_bytes(std::span(stream.data(), stream.size())));
  file.commit();
}

// The review stream's run field `index` (after the version).
int32_t RunField(const std::string& stream, std::size_t index) {
  int32_t value;
  std::memcpy(&value, stream.data() + 4 + 4 * index, sizeof value);
  return value;
}

class DamagedStreamTest : public DamagedReviewTest {
 protected:
  // A saved run's stream up to the end of its values, where the model information starts.
  std::string streamToModelInformation() {
    const auto project = folder_ / "saved.vxp";
    WriteReviewStream(project, "");
    EXPECT_EQ(save(project), 0);
    const std::vector<std::byte> bytes =
        compound::CompoundFile::open(project).root().openStream("VXKLIB Data").readAll();
    const std::string stream(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Every series keeps the whole simulations before the last one kept and the last one's current iteration.
    const int64_t last = std::min(RunField(stream, 2) - 1, RunField(stream, 3));
    const int64_t kept = last < 0 ? 0 : last * RunField(stream, 4) + RunField(stream, 5);
    const int64_t series = int64_t{RunField(stream, 11)} + RunField(stream, 12) + RunField(stream, 15);
    return stream.substr(0, static_cast<std::size_t>(68 + series * kept * 4));
  }
  const std::filesystem::path project_ = folder_ / "damaged.vxp";
};

// Loads the project file in a child, given a minute: the load's status (-1 when it did not end) and how far
// the child's peak memory rose above what it started with, in kilobytes.
std::pair<int, long> LoadInChild(int16_t (*load)(int32_t, const char*), const std::filesystem::path& project) {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  const long startKb = resident * sysconf(_SC_PAGESIZE) / 1024;
  const pid_t child = fork();
  if (child == 0) {
    alarm(60);
    _exit(load(0, project.c_str()));
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return {-1, 0};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss - startKb};
}

// Counts a few bytes of the stream name but nothing holds: refused as damage, without memory or time spent
// on what they name.
TEST_F(DamagedStreamTest, CountsTheStreamCannotHoldAreRefusedWithoutSpendingOnThem) {
  const std::string values = streamToModelInformation();
  const auto counts = [](std::initializer_list<int32_t> fields) {
    std::string bytes;
    for (int32_t field : fields) bytes.append(reinterpret_cast<const char*>(&field), sizeof field);
    return bytes;
  };
  // Zero iterations with counts past any real run: no values, nothing to walk.
  std::string empty = values.substr(0, 68);
  for (auto [index, value] : {std::pair<std::size_t, int32_t>{2, INT32_MAX},
                              {3, 0},
                              {4, 0},
                              {5, 0},
                              {11, 700'000'000},
                              {12, 700'000'000},
                              {15, 700'000'000}})
    std::memcpy(empty.data() + 4 + 4 * index, &value, sizeof value);
  struct Case {
    const char* what;
    std::string stream;
    int status;
  };
  const Case cases[] = {
      {"sixteen million workbooks", values + counts({16'000'000}), 25},
      {"a workbook of sixteen million sheets", values + counts({1, 0, 16'000'000}), 25},
      {"a run of no iterations and two billion series", empty + counts({0, 0}), 0},
  };
  const auto loadExport = ENGINE_EXPORT(VXK4_LoadReview);
  for (const Case& c : cases) {
    WriteReviewStream(project_, c.stream);
    const auto [status, peakRiseKb] = LoadInChild(loadExport, project_);
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_LT(peakRiseKb, 32 << 10) << c.what;
  }
}

}  // namespace
}  // namespace vxk::testing
