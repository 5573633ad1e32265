// VexaSampleDistribution: one distribution function evaluated with a chosen sampling type, for the tree add-in
// workbook's charts of chance nodes.
#include <strings.h>
#include <cctype>
#include <cstring>
#include <string>

#include "addin_state.h"
#include "call_excel.h"
#include "engine_binding.h"
#include "exports.h"
#include "node_values.h"
#include "tree_evaluation.h"
#include "vxk/lifecycle.h"
#include "vxk/series_statistics.h"

using namespace kestra;

KESTRA_API int16_t VexaSampleDistribution(const char* text, int16_t samplingType, double x, double* result) {
  if (!EngineBound() || text == nullptr) return 0;
  const int32_t handle = Addin().engineHandle;
  const int16_t savedType = ENGINE(VXK4_GetSamplingType)(handle);
  if (*text == '=') ++text;
  if (strncasecmp(text, "VEXA", 4) == 0) text += 4;
  const std::string formula = std::string("=Vexa") + text;
  // Cumulative, density and value-at types read the point to evaluate at from the pdf parameters.
  if (samplingType == 7 || samplingType == 8 || samplingType == 10) ENGINE(VXK4_SetPdfParms)(handle, x, x, 0, 0);
  ENGINE(VXK4_SetSamplingType)(handle, uint16_t(samplingType));
  const int16_t pdfFlag = ENGINE(VXK4_SetSamplePdfFlag)(handle, -1);
  ENGINE(VXK4_SetSamplePdfFlag)(handle, 1);
  const NodeValue value = EvaluateFormulaNumber(formula.c_str());
  ENGINE(VXK4_SetSamplePdfFlag)(handle, pdfFlag);
  ENGINE(VXK4_SetSamplingType)(handle, uint16_t(savedType));
  if (value.notNumeric != 0) return 0;
  if (result != nullptr) *result = value.value;
  return 1;
}
