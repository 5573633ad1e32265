// Replays the inputs the run log fuzzer found (and its seeds) through the same checks, with the library
// loaded as callers load it.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../fuzz/exercise_run_log.h"
#include "gx_fixture.h"

namespace gx::testing {
namespace {

class RunLogFuzzRegressions : public GxTest {};

TEST_F(RunLogFuzzRegressions, EveryStoredRunLogInputPasses) {
  initialised();
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(GX_FUZZ_REGRESSIONS)) {
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream data;
    data << file.rdbuf();
    SCOPED_TRACE(entry.path().string());
    fuzz::ExerciseRunLogBytes(gx(), data.str(), env_.tempDirectory());
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace gx::testing
