#include "function_support.h"

namespace vexa::host {

std::vector<FunctionSpec> builtinFunctions() {
  std::vector<FunctionSpec> all;
  addMathFunctions(all);
  addStatisticalFunctions(all);
  addTextFunctions(all);
  addLogicalFunctions(all);
  addLookupFunctions(all);
  addFinancialFunctions(all);
  addDateFunctions(all);
  return all;
}

}  // namespace vexa::host
