// Replays the inputs the fitting files' fuzzer found (and its seeds) through the same checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../fuzz/exercise_fitting_files.h"

namespace tailrix {
namespace {

TEST(FuzzRegressions, EveryStoredFittingFileInputPasses) {
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(FITTING_FUZZ_REGRESSIONS)) {
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream data;
    data << file.rdbuf();
    SCOPED_TRACE(entry.path().string());
    fuzz::ExerciseFittingFileBytes(data.str());
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace tailrix
