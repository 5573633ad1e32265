// The automation class through which the spreadsheet side uses the model program's fitting ("Server.Fit"):
// fits of worksheet ranges, the word that a linked range was recalculated, and questions about the fits of a
// fit tab. Fit tabs are named by their tab names, fits by their distributions' names; every member answers
// with a code (0 success) and never raises.
#pragma once

#include <cstdint>
#include <string>

#include <vexa/automation/dispatch.h>

#include "error_codes.h"

namespace vxkmodel {

class fitResult;
class PTab;
struct ModelProgram;

class FitServer : public vexa::automation::Dispatch {
 public:
  explicit FitServer(ModelProgram& program) : program_(program) {}

  vexa::automation::Variant invoke(std::string_view member, vexa::automation::CallKind kind,
                                   std::span<vexa::automation::Argument> args) override;

  // -4300 without a project, -4009 while the program is busy (the user is told), -4302 for no tab of the
  // name, -4303 for the model tab.
  ErrorCode LocateFitTab(const std::string& fitTabName, PTab*& tab);
  // -4501 when the tab has no fit of the name, -5001 when that fit failed.
  static ErrorCode LocateFit(PTab& tab, const std::string& fitName, fitResult*& fit);

  // The names of the fit tabs in tab order, separated by NUL; the count (0 and the text unchanged without a
  // project).
  int32_t GetFitTabNames(std::string& tabNameString);
  std::string DefaultNewFitTabName();
  // Links the tab (made when there is none of the name) to the range and fits it; always 0 once past the
  // busy check: the fit run reports its own failures.
  ErrorCode FitFromExcel(const std::string& tabName, const std::string& dataRange, int16_t dataType, bool discrete,
                         bool discreteDataInCountedFormat, bool normalizeDensityCurve, int32_t filterMode,
                         double filterMin, double filterMax, double filterStdDevs, bool AutoRefit);
  ErrorCode Recalc(int32_t projID, int32_t tabID, int32_t LinkCounter, double CRCValue);
  // The fit function the add-in handed over through the engine, brought up to date and handed back; 0 at
  // once when the project never updates them.
  ErrorCode UpdateVexaFit();
  // The focus goes back to where it was when the update started.
  ErrorCode UpdateVexaFitCompleted();
  ErrorCode DeleteTab(const std::string& fitTabName);
  ErrorCode GetNumValidFits(const std::string& fitTabName, int16_t& numValidFits);
  // rankOrName: a fit's name, or (rankIsName false) its 1-based rank by RankBy. functionFormat 0 the
  // worksheet function, 1 the display text, 2 the distribution's name.
  ErrorCode GetFunction(const std::string& fitTabName, int16_t RankBy, const vexa::automation::Variant& rankOrName,
                        int16_t functionFormat, std::string& theFunction);
  struct Stats {
    int32_t numData = 0, numErrs = 0;
    double min = 0, max = 0, Mean = 0, sd = 0, var = 0, Skewness = 0, Kurtosis = 0, mode = 0;
  };
  // Of the fit's distribution, or of the tab's data for an empty fitName. A failed count of the data is
  // returned as its (negative) code.
  ErrorCode GetStats(const std::string& fitTabName, const std::string& fitName, Stats& stats);
  ErrorCode GetPercentile(const std::string& fitTabName, const std::string& fitName, double p, double& x);
  ErrorCode GetTarget(const std::string& fitTabName, const std::string& fitName, double x, double& p);
  ErrorCode GetTestResults(const std::string& fitTabName, const std::string& fitName, int16_t whichStatistic,
                           double& testValue, std::string& PValueString, int16_t& Rank);
  ErrorCode GetChiSqBinCount(const std::string& fitTabName, const std::string& fitName, int16_t& numBins);
  ErrorCode GetChiSqBinInfo(const std::string& fitTabName, const std::string& fitName, int16_t whichBin,
                            double& binMin, double& binMax, double& actual, double& theoretical);
  ErrorCode GetCriticalValue(const std::string& fitTabName, const std::string& fitName, int16_t whichStatistic,
                             double alpha, double& cValue);

 private:
  // Both look-ups.
  ErrorCode LocateTabAndFit(const std::string& fitTabName, const std::string& fitName, fitResult*& fit);
  // The tab's fitting-library input, built first when its data changed; -4011 when there is none.
  static ErrorCode TabInput(PTab& tab, int32_t& input);

  ModelProgram& program_;
};

}  // namespace vxkmodel
