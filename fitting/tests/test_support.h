// Shared helpers of the fitting library's tests: the bound libraries of the build and the fixture tables.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <vexa/win/testing.h>

#include "library_binding.h"
#include "tailrix.h"

namespace tailrix::testing {

// The build's density library and engine, bound as at load, in a test environment of their own.
class BoundLibraries {
 public:
  BoundLibraries() { EXPECT_TRUE(AttachLibrary()); }
  ~BoundLibraries() { UnloadBoundLibraries(); }

 private:
  vexa::win::testing::TestEnvironment environment_;
  vexa::win::testing::ScriptedMessageBoxes boxes_;
};

// The rows of a fixture table (tab-separated, '#' comment lines and the header line left out).
inline std::vector<std::vector<std::string>> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(FITTING_FIXTURES) + "/" + name);
  EXPECT_TRUE(in.good()) << name;
  std::vector<std::vector<std::string>> rows;
  bool header = true;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> cells;
    std::stringstream cellsIn(line);
    for (std::string cell; std::getline(cellsIn, cell, '\t');) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

// The entries of a statistics record lie 4-byte aligned: read them by value.
inline double StatValue(const DistStatsRecord& record, int entry) {
  DistStatsEntry copy = record.entries[entry];
  return copy.value;
}
inline int16_t StatFlag(const DistStatsRecord& record, int entry) {
  DistStatsEntry copy = record.entries[entry];
  return copy.flag;
}

inline std::vector<double> SplitNumbers(const std::string& text, char separator) {
  std::vector<double> values;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, separator);) values.push_back(std::stod(item));
  return values;
}

inline ::testing::AssertionResult RelativelyNear(double actual, double expected, double tolerance) {
  double scale = std::fabs(expected) > 1 ? std::fabs(expected) : 1.0;
  if (std::fabs(actual - expected) <= tolerance * scale) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " differs from " << expected << " by "
                                       << std::fabs(actual - expected) / scale << " (relative)";
}

}  // namespace tailrix::testing
