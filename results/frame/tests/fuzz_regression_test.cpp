// Replays the inputs the results file's fuzzer found (and its seeds) through the same checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../fuzz/exercise_results_file.h"

namespace vxkrslts {
namespace {

TEST(FuzzRegressions, EveryStoredResultsFileInputPasses) {
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(RESULTS_FUZZ_REGRESSIONS)) {
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream data;
    data << file.rdbuf();
    SCOPED_TRACE(entry.path().string());
    fuzz::ExerciseResultsFileBytes(data.str());
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace vxkrslts
