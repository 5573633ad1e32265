// The plain review file: a run saved and loaded into a fresh instance, partial runs, the samples file
// beside it, the header's bytes, and saves that fail without harming the old file.
#include <sys/stat.h>

#include <cstring>

#include "review_fixture.h"
#include "review_header.h"
#include "vxk/value_markers.h"

namespace vxk::testing {
namespace {

// Copies the bytes out, because several header fields lie unaligned, such as the 32-bit ones at
// offsets 10 and 14. The caller must make sure that offset plus the size of T stays within bytes.
template <typename T>
T At(const std::string& bytes, std::size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

TEST_F(ReviewTest, ARunLoadsIntoAFreshInstanceWithTheSameValuesAndStatistics) {
  run({});
  const std::string before = dumpStore();
  // A copy, not a reference: attachFreshInstance frees the instance this record belongs to before
  // the comparisons below.
  const EngineInstanceState saved = instance();
  const auto review = folder_ / "run.rev";
  ASSERT_EQ(save(review), 0);
  // 3 outputs of 2 x 25 iterations at 4 bytes each make 600 bytes after the header. The samples
  // file has no header: 2 inputs x 2 simulations x 25 iterations x 4 bytes are 400 bytes.
  EXPECT_EQ(std::filesystem::file_size(review), kReviewHeaderSize + 3 * 50 * 4);
  EXPECT_EQ(std::filesystem::file_size(folder_ / "run.SMP"), 2u * 2 * 25 * 4);
  EXPECT_EQ(std::filesystem::status(review).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  attachFreshInstance();
  ASSERT_EQ(load(review), 0);
  EXPECT_EQ(dumpStore(), before);
  const EngineInstanceState& loaded = instance();
  EXPECT_EQ(ByValue(loaded.simulationCount), 2);
  // After a complete run currentSimulation is one past the last index: simulations 0 and 1 were
  // run, and it stands at 2.
  EXPECT_EQ(ByValue(loaded.currentSimulation), 2);
  EXPECT_EQ(ByValue(loaded.iterationCount), 25);
  EXPECT_EQ(ByValue(loaded.currentIteration), 25);
  EXPECT_EQ(ByValue(loaded.outputCount), 3);
  EXPECT_EQ(ByValue(loaded.savedInputCount), 2);
  EXPECT_EQ(ByValue(loaded.inputCount), 2);
  EXPECT_EQ(ByValue(loaded.runComplete), 1);
  EXPECT_EQ(ByValue(loaded.samplingMode), ByValue(saved.samplingMode));
  EXPECT_EQ(0, std::memcmp(loaded.randomState.table, saved.randomState.table, sizeof saved.randomState.table));
  EXPECT_EQ(ByValue(loaded.savedRandomState.nextIndex), ByValue(saved.savedRandomState.nextIndex));
  // The plain form keeps seeds to 16 bits only: 20240601 comes back changed.
  EXPECT_EQ(ByValue(loaded.randomState.seed), static_cast<int16_t>(20240601));
  // The low 16 bits of this seed are 55513, which a signed 16-bit field gives back as -10023.
  EXPECT_NE(ByValue(loaded.randomState.seed), 20240601);
}

// Simulations 0 and 1 run all 100 iterations and simulation 2 stops after 40, so both the whole
// and the cut series are covered.
TEST_F(ReviewTest, AnInterruptedRunKeepsTheIterationsDoneOfItsLastSimulation) {
  run({.simulationCount = 3,
       .iterationCount = 100,
       .inputCount = 1,
       .outputCount = 2,
       .simulationsDone = 2,
       .iterationsDone = 40});
  // Taken as bit patterns before the save, since output 1 holds error markers, which as
  // not-a-number would not compare equal even to themselves.
  std::vector<std::vector<uint32_t>> kept;
  for (int32_t sim = 0; sim < 3; ++sim) kept.push_back(Bits(series(1, sim, 1)));
  const auto review = folder_ / "stopped.rev";
  ASSERT_EQ(save(review), 0);
  // Only iterations that were run are written: 2 outputs x 240 values x 4 bytes are 1920 bytes
  // after the header.
  EXPECT_EQ(std::filesystem::file_size(review), kReviewHeaderSize + 2 * (100 + 100 + 40) * 4);

  attachFreshInstance();
  ASSERT_EQ(load(review), 0);
  EXPECT_EQ(ByValue(instance().currentSimulation), 2);
  EXPECT_EQ(ByValue(instance().currentIteration), 40);
  EXPECT_EQ(Bits(series(1, 0, 1)), kept[0]);
  EXPECT_EQ(Bits(series(1, 1, 1)), kept[1]);
  // The comparison stops at 40 values; the remaining 60 have no data in the file and must read as
  // errors in the fresh instance.
  const std::vector<float> last = series(1, 2, 1);
  EXPECT_TRUE(std::equal(kept[2].begin(), kept[2].begin() + 40, Bits(last).begin()));
  EXPECT_TRUE(std::all_of(last.begin() + 40, last.end(), [](float x) { return isErrorValue(x); }));
  const std::vector<float> samples = series(0, 2, 0);  // the samples of the iterations not run: errors
  // Indexes 39 and 40 are the last iteration run and the first one not run, so a limit that is off
  // by one shows here.
  EXPECT_FALSE(isErrorValue(samples[39]));
  EXPECT_TRUE(isErrorValue(samples[40]));
}

TEST_F(ReviewTest, TheSamplesFileTakesItsExtensionFromTheReviewFile) {
  run({.simulationCount = 1, .iterationCount = 5, .inputCount = 1, .outputCount = 1, .simulationsDone = 1});
  // A .QLD name in either case pairs with .QLS, the .rev name with .SMP, and a name without an
  // extension has .SMP added.
  const std::pair<const char*, const char*> cases[] = {
      {"RUN.QLD", "RUN.QLS"}, {"lower.qld", "lower.QLS"}, {"other.rev", "other.SMP"}, {"bare", "bare.SMP"}};
  for (const auto& [review, samples] : cases) {
    ASSERT_EQ(save(folder_ / review), 0) << review;
    EXPECT_TRUE(std::filesystem::exists(folder_ / samples)) << review;
  }
}

TEST_F(ReviewTest, WithoutItsSamplesFileAReviewLoadsItsOutputsOnly) {
  run({});
  const std::vector<uint32_t> output = Bits(series(1, 1, 2));
  ASSERT_EQ(save(folder_ / "run.QLD"), 0);
  // The review was saved as .QLD, so its samples lie in .QLS. The load must still return 0 without
  // them.
  std::filesystem::remove(folder_ / "run.QLS");
  attachFreshInstance();
  ASSERT_EQ(load(folder_ / "run.QLD"), 0);
  EXPECT_EQ(Bits(series(1, 1, 2)), output);
  // The inputs still have series to read, but every value is an error marker.
  const std::vector<float> samples = series(0, 0, 0);
  EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float x) { return isErrorValue(x); }));
}

TEST_F(ReviewTest, LoadingAReviewThatDoesNotExistFails) {
  run({});
  // The dump is taken first to show that a refused load leaves the values already in the store
  // alone.
  const std::string before = dumpStore();
  EXPECT_EQ(load(folder_ / "absent.rev"), 22);
  EXPECT_EQ(load(folder_), 22);  // a folder is no review file
  EXPECT_EQ(dumpStore(), before);
}

TEST_F(ReviewTest, APathNamingNoFileGetsThePlainFormWhateverItsExtension) {
  run({.simulationCount = 1, .iterationCount = 5, .inputCount = 0, .outputCount = 1, .simulationsDone = 1});
  ASSERT_EQ(save(folder_ / "project.vxp"), 0);
  // No project.vxp exists before the save. The first two bytes then hold 105, the version number
  // that opens the plain header.
  EXPECT_EQ(At<int16_t>(ReadBytes(folder_ / "project.vxp"), 0), 105);
}

TEST_F(ReviewTest, TheHeaderHoldsTheRunAtItsOffsets) {
  run({.simulationCount = 2,
       .iterationCount = 25,
       .inputCount = 2,
       .outputCount = 3,
       .simulationsDone = 1,
       .iterationsDone = 7});
  // Nonzero values are put straight into the record, so that the checks at offsets 694, 204 and
  // 222 cannot pass on zero bytes.
  instance().correlationError = 4;
  instance().pdfValue1 = 2.5;
  instance().pdfCurveKind = 6;
  ASSERT_EQ(save(folder_ / "run.rev"), 0);
  const std::string bytes = ReadBytes(folder_ / "run.rev");
  const EngineInstanceState& state = instance();
  EXPECT_EQ(At<int16_t>(bytes, 0), 105);
  EXPECT_EQ(At<int16_t>(bytes, 2), 0);  // the run has ended
  EXPECT_EQ(At<int16_t>(bytes, 4), 0);
  // Simulation 0 ran in full and simulation 1 stopped after 7 iterations, so the planned 25 and
  // the reached 7 can be told apart.
  EXPECT_EQ(At<int32_t>(bytes, 10), 25);
  EXPECT_EQ(At<int32_t>(bytes, 14), 7);
  EXPECT_EQ(At<int32_t>(bytes, 18), 25);
  EXPECT_EQ(At<int16_t>(bytes, 22), 2);
  EXPECT_EQ(At<int16_t>(bytes, 24), 2);
  EXPECT_EQ(At<int16_t>(bytes, 26), 3);
  EXPECT_EQ(At<int16_t>(bytes, 28), 1);
  EXPECT_EQ(At<int16_t>(bytes, 30), 3);
  EXPECT_EQ(At<int16_t>(bytes, 36), 2);
  EXPECT_EQ(At<double>(bytes, 204), 2.5);
  EXPECT_EQ(At<int16_t>(bytes, 222), 6);
  EXPECT_EQ(At<int16_t>(bytes, 224), state.randomState.initPending != 0);
  EXPECT_EQ(At<int16_t>(bytes, 226), static_cast<int16_t>(state.randomState.seed));
  EXPECT_EQ(At<int16_t>(bytes, 228), ByValue(state.randomState.nextIndex));
  EXPECT_EQ(At<int32_t>(bytes, 232), ByValue(state.randomState.table[0]));
  // The 55 entries of 4 bytes run from offset 232 to 452; the last one starts at 232 + 216 = 448.
  EXPECT_EQ(At<int32_t>(bytes, 232 + 54 * 4), ByValue(state.randomState.table[54]));
  EXPECT_EQ(At<int32_t>(bytes, 460), ByValue(state.savedRandomState.table[0]));
  EXPECT_EQ(At<int16_t>(bytes, 694), 4);
  EXPECT_NE(At<uint64_t>(bytes, 696), 0u);  // the samples file's digest
  // Each pair is a half-open range of bytes that hold no field and must be zero. The last one ends
  // at 832, where the outputs' values begin.
  for (auto [from, to] : {std::pair{6, 10}, {38, 64}, {68, 204}, {686, 690}, {692, 694}, {704, 832}})
    EXPECT_EQ(bytes.substr(from, to - from), std::string(to - from, '\0')) << from;
  // Then output 0 of simulation 0: its first value.
  EXPECT_EQ(At<float>(bytes, 832), series(1, 0, 0)[0]);
}

TEST_F(ReviewTest, AFailedSaveLeavesTheOldFileAsItWas) {
  run({});
  const auto review = folder_ / "run.rev";
  ASSERT_EQ(save(review), 0);
  // Both files are read back before the failure, because a save replaces the pair and neither half
  // may change when it fails.
  const std::string good = ReadBytes(review);
  const std::string goodSamples = ReadBytes(folder_ / "run.SMP");
  // The results store's file is gone: reading it for the save fails.
  std::filesystem::remove(instance().tempFileName);
  EXPECT_NE(save(review), 0);
  EXPECT_EQ(ReadBytes(review), good);
  EXPECT_EQ(ReadBytes(folder_ / "run.SMP"), goodSamples);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.push_back(entry.path().filename());
  // A directory is listed in no particular order, so the names are sorted; the capital S puts
  // run.SMP before run.rev.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"run.SMP", "run.rev"}));  // no temporary file left behind
  EXPECT_EQ(save(folder_ / "missing" / "run.rev"), 22);
}

// Temporary files of saves that a kill cut short (no process holds them) go at the next save of the pair.
TEST_F(ReviewTest, TheNextSaveRemovesTheTemporaryFilesOfAKilledSave) {
  run({});
  // One leftover for each file of the pair, named with a leading dot, the final name, six
  // characters and .tmp.
  WriteBytes(folder_ / ".run.rev.a1B2c3.tmp", "half a review");
  WriteBytes(folder_ / ".run.SMP.d4E5f6.tmp", "half the samples");
  ASSERT_EQ(save(folder_ / "run.rev"), 0);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"run.SMP", "run.rev"}));
}

TEST_F(ReviewTest, CountsBeyondTheHeadersSixteenBitsAreRefused) {
  run({.simulationCount = 1, .iterationCount = 2, .inputCount = 0, .outputCount = 1, .simulationsDone = 1});
  // 40000 is above 32767, the most a signed 16-bit field holds. The save must be refused without
  // leaving a file under the final name.
  instance().outputCount = 40000;
  EXPECT_EQ(save(folder_ / "big.rev"), 1);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "big.rev"));
}

}  // namespace
}  // namespace vxk::testing
