/*
 * Works out what a curve really shows from its stored choice of source, tab, statistic and fit
 * name. Results are looked up anew through the referenced tab on each call and are not kept, so a
 * new fit of the tab is seen at the next call. ResolvedFit picks the fit, Shown and InputHandle
 * give the thing to draw, and GraphInfo packs these with a status for the graph.
 */
#include "curve_definition.h"

#include "fit_results.h"
#include "fit_tab.h"
#include "project.h"

namespace vxkmodel {

int32_t TextToCurveSource(const std::string& text) {
  for (int32_t source : {kSourceFunction, kSourceInputData, kSourceFitResults, kSourceNone})
    if (SourceTypeText(source) == text) return source;
  return -1;
}

GraphCurveInfo CurveDefinition::GraphInfo() const {
  GraphCurveInfo info;
  // The definition's own error goes first; the cases below set one only while this is still 0.
  info.Status = static_cast<int16_t>(status);
  switch (SourceType) {
    case kSourceFunction:
      info.SourceType = kSourceFunction;
      info.Dist = Shown();
      if (!info.Dist && info.Status == 0) info.Status = errors::InvalidDistribution;
      break;
    case kSourceFitResults:
      info.SourceType = kSourceFitResults;
      // The graph gets shared ownership of the fit, unlike the plain pointers returned elsewhere
      // here.
      if (fitResult* fit = ResolvedFit()) info.FitResult = fit->shared_from_this();
      info.InputHandle = Results() ? Results()->fitInputPtr() : 0;
      if (!info.FitResult && info.Status == 0) info.Status = errors::BlankCurve;
      break;
    case kSourceInputData:
      info.SourceType = kSourceInputData;
      info.InputHandle = InputHandle();
      if (info.InputHandle == 0 && info.Status == 0) info.Status = errors::BlankCurve;
      break;
    default:
      info.SourceType = kSourceNone;
  }
  return info;
}

CurveDefinition::CurveDefinition() : dist(std::make_unique<Distribution>()) {}

FitResults* CurveDefinition::Results() const {
  FitTab* tab = ReferencedTab ? ReferencedTab->fit() : nullptr;
  return tab ? &tab->Results() : nullptr;
}

int32_t CurveDefinition::ActualFitStat() const {
  const FitResults* results = Results();
  // Ranking by name needs no statistic, so it is kept for every kind of data.
  if (!results || PreferredFitStat == kByName) return PreferredFitStat;
  if (results->InputDataType() != kSamples) return kRMSErr;
  // Example: a preference for K-S on discrete samples becomes chi-square, on continuous samples it
  // stays.
  if (PreferredFitStat == kRMSErr || (results->IsDiscrete() && PreferredFitStat != kChiSq)) return kChiSq;
  return PreferredFitStat;
}

fitResult* CurveDefinition::ResolvedFit() const {
  FitResults* results = Results();
  if (!results || results->ValidFitCount() == 0) return nullptr;
  // An empty name follows the best fit, rank 1. A stored name that is missing or no longer valid
  // gives null and does not fall back to the best.
  if (FitResultName.empty()) return results->RankedFit(1, ActualFitStat());
  fitResult* named = results->Item(FitResultName);
  return named && named->Valid() ? named : nullptr;
}

Distribution* CurveDefinition::Shown() const {
  if (SourceType == kSourceFunction) return status == 0 && dist->Valid() ? dist.get() : nullptr;
  if (SourceType != kSourceFitResults) return nullptr;
  fitResult* fit = ResolvedFit();
  return fit ? &fit->Dist() : nullptr;
}

int32_t CurveDefinition::InputHandle() const {
  if (SourceType != kSourceInputData || !ReferencedTab || !ReferencedTab->inputData()) return 0;
  // The last fit's data come from the results, the current data from the tab's grid.
  if (!UseCurrentData) {
    const FitResults* results = Results();
    return results ? results->fitInputPtr() : 0;
  }
  return ReferencedTab->inputData()->fitInputPtr(true);
}

}  // namespace vxkmodel
