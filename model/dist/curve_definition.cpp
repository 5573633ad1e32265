/*
 * Works out what a curve displays: its own distribution, a fit of the referenced tab, or that
 * tab's input data. Results() reaches the tab's fits, ActualFitStat() adapts the preferred
 * statistic to them, ResolvedFit() picks one, and Shown() returns its distribution, or null when
 * there is none to draw.
 */
#include "curve_definition.h"

#include "fit_tab.h"
#include "project.h"

namespace vxkmodel {
namespace {
constexpr const char* kSourceTexts[] = {"Function", "Input Data", "Fit Results"};
}

std::string CurveSourceToText(int32_t source) {
  // The source is the array index, so these constants must match the order of kSourceTexts.
  if (source >= kCurveFunction && source <= kCurveFitResults) return kSourceTexts[source];
  return source == kCurveNone ? "None" : "";
}

int32_t TextToCurveSource(const std::string& text) {
  for (int32_t source : {kCurveFunction, kCurveInputData, kCurveFitResults, kCurveNone})
    if (CurveSourceToText(source) == text) return source;
  return -1;
}

CurveDefinition::CurveDefinition() : dist(std::make_unique<Distribution>()) {}

FitResults* CurveDefinition::Results() const {
  FitTab* tab = ReferencedTab ? ReferencedTab->fit() : nullptr;
  return tab ? &tab->Results() : nullptr;
}

int32_t CurveDefinition::ActualFitStat() const {
  const FitResults* results = Results();
  if (!results || PreferredFitStat == kByName) return PreferredFitStat;
  if (results->InputDataType() != kSamples) return kRMSErr;
  // Sample data never ranks by kRMSErr, and discrete samples rank by kChiSq whatever was
  // preferred.
  if (PreferredFitStat == kRMSErr || (results->IsDiscrete() && PreferredFitStat != kChiSq)) return kChiSq;
  return PreferredFitStat;
}

fitResult* CurveDefinition::ResolvedFit() const {
  FitResults* results = Results();
  if (!results || results->ValidFitCount() == 0) return nullptr;
  // An empty name means the best-ranked fit; a name that is missing or invalid gives null, with no
  // fallback to the best one.
  if (FitResultName.empty()) return results->RankedFit(1, ActualFitStat());
  fitResult* named = results->Item(FitResultName);
  return named && named->Valid() ? named : nullptr;
}

Distribution* CurveDefinition::Shown() const {
  if (SourceType == kCurveFunction) return status == 0 && dist->Valid() ? dist.get() : nullptr;
  if (SourceType != kCurveFitResults) return nullptr;
  fitResult* fit = ResolvedFit();
  return fit ? &fit->Dist() : nullptr;
}

int32_t CurveDefinition::InputHandle() const {
  // 0 means no input. Otherwise the handle comes from the fit results or, with UseCurrentData,
  // from the tab's present data.
  if (SourceType != kCurveInputData || !ReferencedTab || !ReferencedTab->inputData()) return 0;
  if (!UseCurrentData) {
    const FitResults* results = Results();
    return results ? results->fitInputPtr() : 0;
  }
  return ReferencedTab->inputData()->fitInputPtr(true);
}

}  // namespace vxkmodel
