/*
 * Builds the list of built-in worksheet functions by handing one vector to each category's add
 * function in turn; a new category is listed only once its call is added here.
 */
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
  addDepreciationFunctions(all);
  addDateFunctions(all);
  addDistributionFunctions(all);
  addRegressionFunctions(all);
  addMatrixFunctions(all);
  addInformationFunctions(all);
  addDatabaseFunctions(all);
  addEngineeringFunctions(all);
  addSecuritiesFunctions(all);
  addComplexFunctions(all);
  return all;
}

}  // namespace vexa::host
