// Replays the inputs the compound review fuzzer found (and its seed) through the same checks.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../fuzz/exercise_compound_review.h"

namespace vxk::testing {
namespace {

TEST(CompoundFuzzRegressions, EveryStoredCompoundInputIsReadOrRefused) {
  std::string pattern = (std::filesystem::temp_directory_path() / "compound-replay-XXXXXX").string();
  // mkdtemp replaces the X's inside pattern itself, so the folder path can be built only after
  // this call.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder(pattern);
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(REVIEW_COMPOUND_FUZZ_REGRESSIONS)) {
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream data;
    data << file.rdbuf();
    // Adds the stored input's path to a failure reported while that input is being exercised.
    SCOPED_TRACE(entry.path().string());
    review_fuzz::ExerciseCompoundReviewBytes(data.str(), folder);
    ++replayed;
  }
  std::filesystem::remove_all(folder);
  // Without this, an empty folder of inputs would pass with nothing checked.
  EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace vxk::testing
