// What one curve of a distribution window shows: a distribution function, the data of a fit tab, one fit of
// a fit tab (the best by a statistic or one by name), or nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "distribution.h"
#include "error_codes.h"
#include "fit_results.h"
#include "graph_curve.h"

namespace vxkmodel {

class PTab;

// The source of a text ("Function", "Input Data", "Fit Results", "None"), -1 for another text.
int32_t TextToCurveSource(const std::string& text);

struct CurveDefinition {
  CurveDefinition();

  int32_t SourceType = kSourceFunction;
  std::unique_ptr<Distribution> dist;
  PTab* ReferencedTab = nullptr;
  // The statistic the fits are ranked by; "Name" keeps the order of names.
  int32_t PreferredFitStat = kChiSq;
  // Empty: the best fit by the statistic.
  std::string FitResultName;
  // Input data: the tab's grid as it is now (true) or the data of its last fit.
  bool UseCurrentData = true;
  // 0, or the error that keeps the curve from being drawn.
  ErrorCode status = 0;

  FitResults* Results() const;
  // The statistic the tab's data allow: RMS error for curves, chi-square in place of a test the data do not
  // have, the preference otherwise.
  int32_t ActualFitStat() const;
  fitResult* ResolvedFit() const;
  // The distribution drawn and listed: the function, the resolved fit's, or null.
  Distribution* Shown() const;
  // The fitting library's input set of input-data curves; 0 when there is none.
  int32_t InputHandle() const;
  // What the curve of a graph draws for this definition.
  GraphCurveInfo GraphInfo() const;
};

}  // namespace vxkmodel
