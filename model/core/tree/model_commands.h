// The model commands on the explorer's selection and the rules that enable them: list the outputs and inputs
// again, define distributions, the properties of an input or an output, remove outputs, correlate and delete
// correlation matrices.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "error_codes.h"

namespace vxkmodel {

class Model;

struct ToolState {
  bool enabled = false;
  std::string caption;  // empty: the tool keeps its caption
  bool operator==(const ToolState&) const = default;
};
using ToolStates = std::map<std::string, ToolState>;

// What the tool states depend on: the number of selected items, the mask of their node types, whether the one
// selected input or output may show its properties dialog, the spreadsheet's limit of inputs per correlation
// matrix, and whether the explorer is shown (false: a project with the model tab's left panel hidden).
struct SelectionFacts {
  int count = 0;
  uint32_t mask = 0;
  bool propertiesAllowed = false;
  int maxCorrelatedInputs = 250;
  bool explorerShown = true;
};
ToolStates ModelToolStates(const SelectionFacts& facts);

namespace ModelCommands {
SelectionFacts Facts(Model& model);
ErrorCode DefineDistributionEvent(Model& model);
ErrorCode PropertiesEvent(Model& model);
ErrorCode RemoveFunctionsEvent(Model& model);
}  // namespace ModelCommands

}  // namespace vxkmodel
