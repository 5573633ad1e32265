// Replays the inputs the workbook fuzzer found (and its seeds) through the same checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../fuzz/exercise_workbook.h"
#include "test_support.h"

namespace vexa::files::test {
namespace {

TEST(FuzzRegressions, EveryStoredWorkbookInputPasses) {
  TempDir dir;
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VEXA_FILES_FUZZ_REGRESSIONS)) {
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream data;
    data << file.rdbuf();
    SCOPED_TRACE(entry.path().string());
    fuzz::ExerciseWorkbookBytes(data.str(), dir.path());
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace vexa::files::test
