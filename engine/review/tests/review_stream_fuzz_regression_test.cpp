// Replays the review streams the engine's stream fuzzer found (and a saved run's stream) through the same
// checks, in an instance of the engine the tests load.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../fuzz/exercise_review_stream.h"
#include "review_fixture.h"

namespace vxk::testing {
namespace {

class ReviewStreamFuzzRegressions : public ReviewTest {
 protected:
  void exercise(const std::string& stream) {
    const review_fuzz::ReviewExports exports{ENGINE_EXPORT(VXK4_LoadReview), ENGINE_EXPORT(VXK4_SaveReview)};
    review_fuzz::ExerciseReviewStreamBytes(stream, exports, handle_, folder_);
  }
};

TEST_F(ReviewStreamFuzzRegressions, ASavedRunsStreamLoadsAndSavesAgainTheSame) {
  run(RunShape{.simulationCount = 2, .iterationCount = 25, .simulationsDone = 1, .iterationsDone = 9});
  const auto project = folder_ / "run.vxp";
  review_fuzz::WriteProjectFile(project, nullptr);
  ASSERT_EQ(save(project), 0);
  const std::vector<std::byte> stream = review_fuzz::ReviewStreamOf(project);
  exercise(std::string(reinterpret_cast<const char*>(stream.data()), stream.size()));
}

TEST_F(ReviewStreamFuzzRegressions, EveryStoredStreamIsLoadedOrRefused) {
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(REVIEW_STREAM_FUZZ_REGRESSIONS)) {
    SCOPED_TRACE(entry.path().string());
    exercise(ReadBytes(entry.path()));
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace vxk::testing
