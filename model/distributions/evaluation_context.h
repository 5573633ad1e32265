// The worksheet on which a distribution's formula arguments and table references are evaluated: the
// spreadsheet's worksheet in the program, a table of cells in tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vxkmodel {

struct RangeCells {
  int32_t rows = 0;
  int32_t columns = 0;
  // The cells' values as texts, row by row; at most the number asked for.
  std::vector<std::string> texts;
};

class EvaluationContext {
 public:
  virtual ~EvaluationContext() = default;
  // The number a formula ("=A1*2") gives on the worksheet; nothing when it fails or gives no number.
  virtual std::optional<double> Evaluate(const std::string& formula) = 0;
  // The cells of a reference, reading at most `maxCells` of them; nothing when it names no range.
  virtual std::optional<RangeCells> Range(const std::string& reference, int32_t maxCells) = 0;
};

}  // namespace vxkmodel
