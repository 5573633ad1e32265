// Replays the inputs the fuzzer found (and its seeds) through the same checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../fuzz/exercise_formula.h"

namespace vxk::parser {
namespace {

TEST(FuzzRegressions, EveryStoredInputPasses) {
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PARSER_FUZZ_REGRESSIONS)) {
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream data;
    data << file.rdbuf();
    SCOPED_TRACE(entry.path().string());
    ExerciseFormulaText(data.str());
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace vxk::parser
