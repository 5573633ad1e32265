// Series held in memory in place of the results store, and the reading of the reference fixtures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sensitivity/simulation_series.h"
#include "vxk/value_markers.h"

namespace vxk::sensitivity::testing {

// Store status for a series that does not exist ("Error reading from temproray file").
inline constexpr std::int16_t kReadError = 9;

class SeriesTable : public SimulationSeries {
 public:
  std::vector<std::vector<float>> inputs;
  std::vector<std::vector<float>> outputs;
  std::int32_t iterations = 0;
  mutable int reads = 0;

  std::int32_t length() const override { return iterations; }
  std::int16_t read(SeriesKind kind, std::int32_t index, std::span<float> out) const override {
    const auto& table = kind == SeriesKind::input ? inputs : outputs;
    if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return kReadError;
    ++reads;
    const auto& values = table[static_cast<std::size_t>(index)];
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = i < values.size() ? values[i] : kErrorFloat;
    return 0;
  }
};

// One line of a fixture: its tag and its fields after the tag.
struct FixtureLine {
  std::string tag;
  std::vector<std::string> fields;
};

inline std::vector<FixtureLine> readFixture(const std::string& name) {
  std::ifstream file(std::string(SENSITIVITY_FIXTURE_DIR) + "/" + name);
  EXPECT_TRUE(file) << name;
  std::vector<FixtureLine> lines;
  for (std::string text; std::getline(file, text);) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream stream(text);
    FixtureLine line;
    std::getline(stream, line.tag, ',');
    for (std::string field; std::getline(stream, field, ',');) line.fields.push_back(field);
    lines.push_back(line);
  }
  return lines;
}

inline float storedValue(const std::string& text) {
  if (text == "E") return kErrorFloat;
  if (text == "F") return kFilteredFloat;
  return std::stof(text);
}

// The input and output lines of a fixture as series.
inline SeriesTable seriesOf(const std::vector<FixtureLine>& lines) {
  SeriesTable table;
  for (const auto& line : lines) {
    if (line.tag != "input" && line.tag != "output") continue;
    auto& series = line.tag == "input" ? table.inputs : table.outputs;
    const auto index = static_cast<std::size_t>(std::stoi(line.fields[0]));
    series.resize(std::max(series.size(), index + 1));
    for (std::size_t i = 1; i < line.fields.size(); ++i) series[index].push_back(storedValue(line.fields[i]));
    table.iterations = static_cast<std::int32_t>(series[index].size());
  }
  return table;
}

}  // namespace vxk::sensitivity::testing
