// The compiled road (numeric code and fast paths) against the general evaluator calling the functions
// themselves: random formulas over numbers, empty cells, texts, booleans and errors give the same values
// and the same errors both ways. The fuzzer's corpus replays through the same check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "../fuzz/exercise_roads.h"
#include "test_support.h"

namespace vexa::host {
namespace {

class SeededChoices {
 public:
  explicit SeededChoices(uint32_t seed) : random_(seed) {}
  uint32_t below(uint32_t n) { return n <= 1 ? 0 : std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }

 private:
  std::mt19937 random_;
};

void ExpectNoMismatch(const std::vector<fuzz::RoadMismatch>& mismatches) {
  for (const fuzz::RoadMismatch& m : mismatches)
    ADD_FAILURE() << m.formula << ": compiled " << ::testing::PrintToString(m.compiled) << ", general "
                  << ::testing::PrintToString(m.general);
}

TEST(CompiledRoad, RandomFormulasGiveWhatTheGeneralEvaluatorGives) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    SeededChoices choices(seed);
    ExpectNoMismatch(fuzz::CompareRoads(choices));
    if (HasFailure()) break;
  }
}

// An overflow is #NUM! wherever it arises, also when an operation after it would give a number of it: a
// power of 0, an exponent of minus infinity.
TEST(CompiledRoad, AnOverflowStaysAnErrorThroughOperationsThatWouldDropIt) {
  Host host;
  host.setCalculationMode(CalculationMode::Manual);
  Sheet& sheet = host.addWorkbook("Overflow.xlsx").addSheet("Sheet1");
  sheet.setValue(0, 0, Value(0.0));
  const char* const formulas[] = {"=(1E300*1E300)^0",    "=(1E300*1E300)^A1",      "=SUM(1E300*1E300)^A1",
                                  "=EXP(-(1E300*1E300))", "=EXP(-1E300*1E300*A1-1E300*1E300)"};
  for (uint32_t r = 0; r < std::size(formulas); ++r) sheet.setFormula(r, 2, formulas[r]);
  host.calculateFull();
  for (uint32_t r = 0; r < std::size(formulas); ++r)
    EXPECT_EQ(sheet.value(r, 2), Value(ErrorCode::Num)) << formulas[r];
}

TEST(CompiledRoad, TheFuzzersCorpusReplays) {
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(HOST_ROADS_CORPUS)) {
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream data;
    data << file.rdbuf();
    SCOPED_TRACE(entry.path().string());
    const std::string bytes = data.str();
    fuzz::ByteChoices choices(bytes);
    ExpectNoMismatch(fuzz::CompareRoads(choices));
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace vexa::host
